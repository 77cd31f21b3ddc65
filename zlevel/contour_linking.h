#pragma once
// Contour linking: the writing sequence of an ordered level and the reshaping that lets the
// tool run from one contour into the next. Closed contours are re-started near where the tool
// arrives; entries, closing arcs and S-shaped joins between neighbouring offsets are added to
// the contours as curves of their own. The joins of a level are also written to the display
// file niv1.res in the current directory.
#include <vector>

#include "zlevel/contour_model.h"

namespace zlevel {

// Contour indices in writing order; the last index of the system is size() - 1. A level
// without contours gives an empty sequence.
using WritingSequence = std::vector<int>;

// The display file of the joins.
constexpr const char* kJoinDisplayFile = "niv1.res";
// Header value of that file.
constexpr float kJoinDisplayHeader = 10.0f;

// Levels of three or more contours, in the order of order_contours. Recreates niv1.res with
// its header, then appends the level's joins. cut_length is how far each join reaches back on
// the contour it leaves and ahead on the one it enters; the plunge point is where the first
// contour is entered when no boundary contour starts the level.
void link_contours(Niveau& level, WritingSequence& sequence, float stepover, float cut_length,
                   float plunge_x, float plunge_y);

// Levels of one or two contours. entry_allowance (parameter 103) widens the distance within
// which the continuation of a status -1 boundary contour is re-started near it. A join made
// here is appended to niv1.res, which gets its header first when it does not exist.
void link_few_contours(Niveau& level, WritingSequence& sequence, float stepover,
                       float entry_allowance);

}  // namespace zlevel
