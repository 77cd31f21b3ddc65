#pragma once
// The files of the cycle generators and the replay of a recorded pass. Every move goes into a
// toolpath text file (header "%10.3f%10d%10d%6d", moves "%10.3f%10.3f%10.3f%6d", CR LF ends).
// The boring generators also copy the first hole's moves into the pass file outil<N>.tmp and
// repeat a part of them, read back from it, at the deeper levels and at the other holes,
// lowered by the level's depth and moved by the hole's offset.
#include <cstdio>
#include <string>
#include <vector>

#include "drillcycle/drill_job.h"

namespace drillcycle {

// An open file of moves. A tool path is written beside its target and renamed over it when it
// is closed, so that a run that stops half-way leaves the previous tool path as it was.
struct MoveFile {
  std::FILE* stream = nullptr;
  std::string name;     // the file the moves are for
  std::string scratch;  // where a tool path is written until it is closed; empty for a pass file
};

// Open a tool path for writing, or a pass file for writing and reading back ("w+"). When the
// file cannot be made: "*** Cannot open file %s in mode %s.\n" and exit status -1.
MoveFile open_toolpath(const std::string& name);
MoveFile open_pass_file(const std::string& name);

// Closes a tool path and puts it in place of its target; a write that failed is an error
// report (the target is left as it was).
void close_toolpath(MoveFile& file);
// Closes a pass file and deletes it.
void delete_pass_file(MoveFile& file);

void write_res_header(MoveFile& file, float value);
void write_res_move(MoveFile& file, float x, float y, float z, int code);

// One recorded move.
struct PassRecord {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  int code = 0;
};
using PassRecords = std::vector<PassRecord>;

// The part of the pass file to repeat, read back from its start ("%f %d %d %d" for the header,
// "%f %f %f %d" per move, up to the first line that does not give four items); later writes to
// the pass file go after what was read.
// Boring: every move after the first three (the rapids and the approach feed onto the hole).
PassRecords record_boring_pass(MoveFile& pass);
// Ramp boring: from the rapid that rises before the second level on (the first level's entry,
// helix and pass are skipped).
PassRecords record_ramp_pass(MoveFile& pass);

// Offset of a hole from the first hole of the table.
struct HoleOffset {
  float dx = 0.0f;
  float dy = 0.0f;
  float dz = 0.0f;
};
HoleOffset hole_offset(const HoleTable& holes, int i);

// Circular boring: the recorded pass starts at the first level (top - p); writes the levels
// top - 2p ... top - L p, then the final level at top - D without the return to the centre.
// p is the peck step, D the depth and L the level count (D / p truncated).
void replay_levels(MoveFile& out, MoveFile& pass, float p, float depth, int levels);
void replay_levels_at(MoveFile& out, MoveFile& pass, const HoleTable& holes, int i, float p,
                      float depth, int levels);

// Ramp boring: the recorded part starts with the rise before the second level (top - 2p);
// writes levels 3 to L. The remainder level is the generator's.
void replay_ramp_levels(MoveFile& out, MoveFile& pass, float p, float depth, int levels);
void replay_ramp_levels_at(MoveFile& out, MoveFile& pass, const HoleTable& holes, int i, float p,
                           float depth, int levels);

// Forgets the files left open (tests); the scratch files are removed.
void reset_move_files();

}  // namespace drillcycle
