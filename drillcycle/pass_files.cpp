#include "drillcycle/pass_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "platform/console.h"
#include "platform/exit_handlers.h"
#include "platform/os_bridge.h"
#include "sys/reports.h"
#include "zlevel/toolpath_file.h"

namespace drillcycle {
namespace {

// Files of this module still open: at an exit before they are closed (an error report, a
// stop), the unfinished ones are removed.
struct OpenFile {
  std::FILE* stream;
  std::string remove;
};
struct MoveFileState {
  std::vector<OpenFile> open;
  bool handler_registered = false;
};
MoveFileState move_file_state;

void remove_unfinished() {
  for (const OpenFile& f : move_file_state.open) {
    std::fclose(f.stream);
    platform::remove_file(f.remove);
  }
  move_file_state.open.clear();
}

void track(std::FILE* stream, const std::string& remove) {
  if (!move_file_state.handler_registered) {
    platform::register_exit_handler(remove_unfinished);
    move_file_state.handler_registered = true;
  }
  move_file_state.open.push_back({stream, remove});
}

void untrack(std::FILE* stream) {
  auto& open = move_file_state.open;
  open.erase(std::remove_if(open.begin(), open.end(), [&](const OpenFile& f) { return f.stream == stream; }),
             open.end());
}

[[noreturn]] void cannot_open(const std::string& name) {
  platform::con_write(sys::format_text("*** Cannot open file %s in mode %s.\n", name.c_str(), "w+"));
  platform::exit_program(-1);
}

// A new file beside name that no other run uses.
std::FILE* create_scratch(const std::string& name, std::string& scratch) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    scratch = name + sys::format_text(".%d.%d.new", platform::process_id(), attempt);
    int fd = -1;
    if (platform::create_exclusive(scratch, &fd) != 0) {
      if (!platform::path_exists(scratch)) return nullptr;
      continue;
    }
    std::FILE* f = ::fdopen(fd, "w+b");
    if (f == nullptr) {
      ::close(fd);
      platform::remove_file(scratch);
    }
    return f;
  }
  return nullptr;
}

void write_line(MoveFile& file, const std::string& line) {
  zlevel::write_toolpath_line(file.stream, line);
}

// Reads the header and the moves of a pass file from its start; the stream is left at the
// end, where later moves are appended.
PassRecords read_pass(MoveFile& pass) {
  PassRecords moves;
  std::rewind(pass.stream);
  float value;
  int n, zero1, zero2;
  if (std::fscanf(pass.stream, "%f %d %d %d", &value, &n, &zero1, &zero2) == 4) {
    PassRecord r;
    while (std::fscanf(pass.stream, "%f %f %f %d", &r.x, &r.y, &r.z, &r.code) == 4) moves.push_back(r);
  }
  std::fseek(pass.stream, 0, SEEK_END);
  return moves;
}

// Writes the records lowered by offset and moved by the hole offset; with stop_at_approach,
// up to the first approach feed only.
void write_level(MoveFile& out, const PassRecords& records, float offset, const HoleOffset& h,
                 bool stop_at_approach) {
  for (const PassRecord& r : records) {
    if (stop_at_approach && r.code == zlevel::kCodeApproach) break;
    write_res_move(out, r.x + h.dx, r.y + h.dy, r.z - offset + h.dz, r.code);
  }
}

void replay_boring(MoveFile& out, MoveFile& pass, float p, float depth, int levels, const HoleOffset& h) {
  const PassRecords records = record_boring_pass(pass);
  for (int k = 1; k <= levels - 2; ++k) write_level(out, records, static_cast<float>(k) * p, h, false);
  if (depth / p - static_cast<float>(levels) != 0.0f && levels != 1 && levels >= 2)
    write_level(out, records, static_cast<float>(levels - 1) * p, h, false);
  // The return to the centre is not repeated after the last level.
  write_level(out, records, depth - p, h, true);
}

void replay_ramp(MoveFile& out, MoveFile& pass, float p, int levels, const HoleOffset& h) {
  const PassRecords records = record_ramp_pass(pass);
  for (int k = 1; k <= levels - 2; ++k) write_level(out, records, static_cast<float>(k) * p, h, false);
}

}  // namespace

MoveFile open_toolpath(const std::string& name) {
  MoveFile file;
  file.name = name;
  file.stream = create_scratch(name, file.scratch);
  if (file.stream == nullptr) cannot_open(name);
  track(file.stream, file.scratch);
  return file;
}

MoveFile open_pass_file(const std::string& name) {
  MoveFile file;
  file.name = name;
  file.stream = platform::open_stream(name, "w+b");
  if (file.stream == nullptr) cannot_open(name);
  track(file.stream, name);
  return file;
}

void close_toolpath(MoveFile& file) {
  if (file.stream == nullptr) return;
  untrack(file.stream);
  const bool written = std::ferror(file.stream) == 0;
  const bool closed = std::fclose(file.stream) == 0;
  file.stream = nullptr;
  if (!written || !closed || platform::rename_file(file.scratch, file.name) != 0) {
    platform::remove_file(file.scratch);
    refuse("Cannot write file " + file.name);
  }
}

void delete_pass_file(MoveFile& file) {
  if (file.stream == nullptr) return;
  untrack(file.stream);
  std::fclose(file.stream);
  file.stream = nullptr;
  platform::remove_file(file.name);
}

void write_res_header(MoveFile& file, float value) { write_line(file, zlevel::toolpath_header(value)); }

void write_res_move(MoveFile& file, float x, float y, float z, int code) {
  write_line(file, zlevel::toolpath_point(x, y, z, code));
}

PassRecords record_boring_pass(MoveFile& pass) {
  PassRecords moves = read_pass(pass);
  moves.erase(moves.begin(), moves.begin() + std::min<std::ptrdiff_t>(3, std::ssize(moves)));
  return moves;
}

PassRecords record_ramp_pass(MoveFile& pass) {
  const PassRecords moves = read_pass(pass);
  auto it = moves.begin();
  // The first level's entry and helix, and the cutting feed that ends them.
  while (it != moves.end() && (it->code == zlevel::kCodeLink || it->code == zlevel::kCodeApproach)) ++it;
  if (it != moves.end()) ++it;
  // The first level's pass; the move that ends it, the rise before the second level, is kept.
  while (it != moves.end() && it->code == zlevel::kCodeCut) ++it;
  return PassRecords(it, moves.end());
}

HoleOffset hole_offset(const HoleTable& holes, int i) {
  const Hole& h0 = holes[0];
  const Hole& hi = holes[static_cast<std::size_t>(i)];
  return {hi.x - h0.x, hi.y - h0.y, hi.top - h0.top};
}

void replay_levels(MoveFile& out, MoveFile& pass, float p, float depth, int levels) {
  replay_boring(out, pass, p, depth, levels, {});
}

void replay_levels_at(MoveFile& out, MoveFile& pass, const HoleTable& holes, int i, float p, float depth,
                      int levels) {
  replay_boring(out, pass, p, depth, levels, hole_offset(holes, i));
}

void replay_ramp_levels(MoveFile& out, MoveFile& pass, float p, float, int levels) {
  replay_ramp(out, pass, p, levels, {});
}

void replay_ramp_levels_at(MoveFile& out, MoveFile& pass, const HoleTable& holes, int i, float p, float,
                           int levels) {
  replay_ramp(out, pass, p, levels, hole_offset(holes, i));
}

void reset_move_files() { remove_unfinished(); }

}  // namespace drillcycle
