#pragma once
// The run of the Z-level program: the operation set up, the level stream read level by level,
// the contours of each level ordered, linked and written into the tool path, and the final
// retract; the console lines and the exits of the program.
#include <cstdio>

#include "zlevel/level_loading.h"
#include "zlevel/level_writing.h"
#include "zlevel/toolpath_file.h"

namespace zlevel {

// The identification line the program registers its name with.
constexpr const char* kZlevelIdentification = "@(#)main\t1.8 02/09/00 KORVEN VERSION";

// What the level loop did.
struct LevelsWritten {
  int levels = 0;                           // levels written
  LevelEnd end = LevelEnd::kEndOfStream;    // how the stream ended
  LevelCarry carry;                         // the end of the path after the last level
};

// Reads every level of the open stream (which it closes) and writes its moves into out, with
// the settings, the stock grid and the cutter that the set-up prepared. Prints the progress
// line of each level.
LevelsWritten write_levels(std::FILE*& stream, ToolpathFile& out, int plunge_point_present,
                           int level_file_present);

// The whole run, as the driving application starts the program; returns the exit status of a
// normal end (0). Errors end the program from inside: a marker left by an earlier run, an
// operation that cannot be set up, a tool path or level stream that cannot be opened.
int run_zlevel();

}  // namespace zlevel
