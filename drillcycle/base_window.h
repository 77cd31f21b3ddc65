#pragma once
// The windowed copy of the polyline base: the index rows of "$KVNZONE/base.dim" whose box
// meets a window around the holes, and their facets from "$KVNZONE/base.res", copied into
// memory already in the computation frame, for the tool drops of base_drop.h. Built by the
// kernel's set-up; it lives until the process ends (or the next build).
//
// In the copy a facet is laid out as in base.res: its point count, its normal (converted as a
// vector from the model frame and divided by the unit scale), then its points (converted from
// the model frame; a break point, x of 90000 or more, as it stands). Positions in the copy
// run from 1.
#include <array>
#include <string_view>
#include <vector>

namespace drillcycle {

// A row of the copy, or of the source base.dim: its facets from start to just before end, its
// box (xmin, xmax, ymin, ymax, zmin, zmax) and its length (field 9 times the unit scale).
// start 0 marks a source row that is switched off.
struct BaseWindowRow {
  int start = 0;
  int end = 0;
  std::array<float, 6> box{};
  float length = 0.0f;
};

// Builds the copy for a tool of corner and flat radii (kept for the drops with the unit scale,
// inidrp) and the window xmin to xmax, ymin to ymax of the computation frame: every source row
// in use whose box, moved into the computation frame, meets the window (touching counts). The
// scratch files "$TMP/base.dim" (layout "2I,7R") and "$TMP/base.res" ("1R") are created,
// empty. A source that cannot be opened, a last row K of 1 or less, a row K or a value count
// that base.dim and base.res do not hold, and memory that cannot be had for the copy print
// "erreur dans inibase" and pause; the copy is then empty. When $TMP is the zone directory,
// so that the scratch files would replace the zone's own base, the run stops with an error
// report instead.
void inibase(float corner_radius, float flat_radius, float xmin, float xmax, float ymin, float ymax);

// Rows in the copy (0 before a build and after a failed one).
int window_row_count();

// Row i (1 to the row count) of the copy; a row outside that range comes back empty.
void lirwin(int i, BaseWindowRow& row);

// The facet at position of the copy: points := its count points (x, y, z), normal := its
// normal, and position moves just past it. A position outside the copy gives count 0 and
// moves past its end.
void lirfcm(std::vector<float>& points, int& count, int& position, std::array<float, 3>& normal);

// Row i of the source base.dim, read from the file: start and end from fields 1 and 2 (packed
// pairs with fields 12 and 13 when either is negative), start 0 unless the row's entity is in
// use in the catalogue (read again only when the entity changes), the box of fields 3 to 8
// and field 9 times the unit scale. A row that cannot be read comes back empty.
void lirrow(int i, BaseWindowRow& row);

// Loads the tool's view frame file into frame slot 3 with the unit scale.
void lirmu2(int numtool);

// Forgets the copy and closes its files, as in a new process (tests).
void reset_base_window();

}  // namespace drillcycle
