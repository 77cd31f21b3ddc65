#pragma once
// Queries over the whole part model: the part's bounding box in the computation frame (from
// the points of the entities' lists or from their stored boxes), the range of entity field 7,
// and the switching of whole groups of entities. An entity takes part when its state (field 3)
// is 1; mode 1 also leaves out stock entities (field 6 = 3), any other mode keeps them. List
// points and boxes are stored in frame slot 1; results are in the computation frame.
#include <span>

namespace cam {

// The running box of the process: zeros until the first boxini, which sets the minima to
// 9999999.0 and the maxima to -9999999.0.
void boxini();
// Widens the running box by a point.
void boxadd(float x, float y, float z);
// box := the running box.
void boxget(std::span<float, 6> box);

// Adds the points of entity e's list in basevisu.bas (boxvis) or baseface.bas (boxfac),
// converted from frame slot q. A point whose x or z is 90000 or more is skipped. A list ends
// at a separator (99998), at its end block (baseface) or at the end of the file.
void boxvis(int e, int q);
void boxfac(int e, int q);

// box := the box of entity e's list points in slot 1 (the running box is reset first).
void boxent(int e, std::span<float, 6> box);

// box := the box of the selected entities' list points; then the list files, the box file
// and the catalogue are closed. status := 0, or the catalogue read's code (1 for a missing
// part model), with box the running box as it was (zeros in a process that never computed
// one), so that an empty part can be told from one that could not be read.
void boxpar(int mode, std::span<float, 6> box, int& status);

// box := the box of the selected entities' stored boxes (those with a list in field 8 and an
// xmin of at most 90000 in magnitude), each enclosed in the computation frame; 999999.0 minima
// and -999999.0 maxima when there is none or the catalogue cannot be read. Closes the
// catalogue and the box file.
void boxdim(int mode, std::span<float, 6> box);

// The range of field 7 over the entities in use that are not stock and have a list in field
// 8: 99999.0 and -99999.0 when there is none. Leaves the catalogue and baseface.bas open.
void mnxch7(float& least, float& greatest);

// Field 7 (ecrgr7) or the state (etagrp) of every entity of group g (field 5 div 1000); the
// base mode becomes update and stays so. offgrp switches a group off (state 3), ongrp on (1).
void ecrgr7(int g, float value);
void etagrp(int g, int state);
void offgrp(int g);
void ongrp(int g);

// Test seam: the running box of a new process (zeros).
void reset_running_box();

}  // namespace cam
