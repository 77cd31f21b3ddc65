#pragma once
// Level loading: the records of the level stream turned into one level of contours and its
// residual set (the contours of 'r' records), one level per call.
#include <cstdio>
#include <string>

#include "zlevel/contour_model.h"

namespace zlevel {

// How a call of read_level ended.
enum class LevelEnd {
  kLevel,            // an 'e' record ended a level
  kEndOfStream,      // the stream ended between levels
  kLevelWithoutEnd,  // the stream ended after records of a level that has no 'e'
  kShortRecord,      // the stream ended inside a record
  kUnknownTag,       // a record of unknown tag; nothing after it was read
};

// Fills level and residual (which the caller passes empty) with the next level of the
// stream. Returns 1 when an 'e' record ended a level, 0 when the stream ended; the stream is
// then closed and set to nullptr, and the records read since the last 'e' are dropped. end,
// when given, tells how the call ended.
//
// Curves and contours the writers cannot take are kept out: a curve with no point is not
// appended, a curve of more than 4 points becomes cubic pieces of 4 points sharing their
// ends, and a contour with no curve is not appended.
int read_level(std::FILE*& stream, Niveau& level, Niveau& residual, LevelEnd* end = nullptr);

// The console warning for a stream that ended inside a level (empty for kLevel and
// kEndOfStream); level_number is the number the unfinished level would have had.
std::string level_end_warning(LevelEnd end, int level_number);

}  // namespace zlevel
