#pragma once
// The band program's run: it reads the radius ($TMP/rayon, consumed) and the boundary curve
// ($TMP/c0, an entity file), moves the boundary into the computation frame ($TMP/bin.trn when
// there is one), writes the raster step ($TMP/opt01), the chord sagitta and a point count
// ($TMP/dmax.dat) and an index ($TMP/indice.dat) for the driving application, and covers the
// band with the raster lines of both pass files ($TMP/diff1.res lines of constant X,
// $TMP/diff2.res lines of constant Y).
#include <string_view>
#include <vector>

namespace bandraster {

constexpr int kBoundaryCapacity = 10000;

// Reads the boundary file name (resolved first) into x, y, z (at most capacity points) in
// the file's length unit, each point but the separators moved from the model frame to the
// computation frame. Returns the status of the curve file reader (0; 1 when the file cannot
// be opened, with no point; 2 when the list is full, with the points gathered so far).
int read_contour_file(std::string_view name, std::vector<float>& x, std::vector<float>& y, std::vector<float>& z,
                      int capacity);

// The raster step for the radius r: the chord of a circle of radius r whose sagitta is 0.02,
// at most 1.0.
float raster_step(float r);

// The point count written with the sagitta: 200 for a step of 0.5 or more, 10 for 0.2 or
// more, else 5.
int raster_points(float step);

// The whole run. A radius of 0.01 or less, one that is not finite and a radius file without a
// number are refused with an error report before anything is written, and so are a boundary
// that overflows the boundary list and one lying so far out that the raster step no longer
// moves a line's coordinate. Returns the exit status (0).
int offsetc();

}  // namespace bandraster
