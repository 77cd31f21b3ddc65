/*
 * Numbers the kernel's patches and strips from 1 as they are added and keeps them in vectors up to
 * the memory part, in direct-access scratch records beyond it. An element's number is also its
 * record number, and reads choose the place by the same comparison as adds. Contact records go
 * through the same scratch handling, but the caller numbers them. open_kernel_scratch has to run
 * before the first overflow, and since it empties both tables, before any element that is to be
 * kept.
 */
#include "drillcycle/kernel_tables.h"

#include <array>
#include <cstring>

#include "platform/byte_order.h"
#include "platform/unit_io.h"
#include "sys/expansion.h"
#include "sys/run_marker.h"
#include "sys/status_codes.h"
#include "sys/text_helpers.h"

namespace drillcycle {

const char kKernelIdentification[] = "@(#)proj61b\t2.2 4/15/99 KORVEN VERSION";

namespace {

// Lengths in bytes: nine 4-byte values take 36 of the 48 in a patch record, a strip fills its 20
// exactly, and a contact takes 18 of 20.
constexpr int kPatchRecord = 48;
constexpr int kStripRecord = 20;
constexpr int kContactRecord = 20;

struct ScratchFile {
  const char* name;
  int unit;
  int record;
  bool open = false;
  // Set even when the open fails, since the error reports name the file by it.
  std::string resolved;
};

struct KernelTablesState {
  KernelTool tool;
  std::vector<PatchElement> patches;  // the memory part
  // Counts the elements in memory and in the scratch file together, so it can exceed
  // patches.size().
  int patch_count = 0;
  int first_piece = 1;
  std::vector<StripElement> strips;
  int strip_count = 0;
  KernelMemoryParts parts;
  // Goes up at each change and is not set back by a reset, so an index built earlier cannot match
  // later contents by chance.
  std::uint64_t generation = 0;
  std::array<ScratchFile, 3> scratch = {{{"$TMP/tec.tmp", kPatchUnit, kPatchRecord, false, {}},
                                         {"$TMP/ftp3.tmp", kStripUnit, kStripRecord, false, {}},
                                         {"$TMP/cer.tmp", kContactUnit, kContactRecord, false, {}}}};
};
KernelTablesState kernel_tables;

ScratchFile& scratch(int unit) {
  for (ScratchFile& f : kernel_tables.scratch)
    if (f.unit == unit) return f;
  return kernel_tables.scratch[0];
}

// A scratch unit that must be there for an element or contact beyond the memory part.
void need_scratch(int unit) {
  // A failed open is reported only here, when the file is needed; a run that stays within the
  // memory parts does without it.
  const ScratchFile& f = scratch(unit);
  if (!f.open) sys::trterr(sys::kFileMissing, "Cannot open the scratch file " + f.resolved);
}

void check_write(int status, int unit) {
  if (status != platform::kIoOk) sys::trterr(sys::kWriteError, "Cannot write the scratch file " + scratch(unit).resolved);
}

void check_read(int status, int unit) {
  if (status != platform::kIoOk) sys::trterr(sys::kReadError, "Cannot read the scratch file " + scratch(unit).resolved);
}

// Fixes the byte order in the file whatever the machine: a tag of 258 (0x0102) becomes the bytes 2
// and 1.
std::array<char, 2> tag_bytes(std::int16_t tag) {
  std::array<std::uint8_t, 2> b{};
  platform::put_value<std::int16_t>(b.data(), tag, platform::ByteOrder::little);
  return {static_cast<char>(b[0]), static_cast<char>(b[1])};
}

}  // namespace

KernelTool& kernel_tool() { return kernel_tables.tool; }

void add_patch(PatchElement e) {
  KernelTablesState& s = kernel_tables;
  // e is a copy, so the caller's box stays as it was; x from 0 to 10 is stored as -1 to 11.
  e.box = {e.box[0] - 1.0f, e.box[1] + 1.0f, e.box[2] - 1.0f, e.box[3] + 1.0f};
  ++s.generation;
  const int n = ++s.patch_count;
  if (n <= s.parts.patches) {
    s.patches.push_back(e);
    return;
  }
  // With a memory part of 2 the third patch becomes record 3; records 1 and 2 are not used.
  need_scratch(kPatchUnit);
  check_write(platform::write_rec(kPatchUnit, n,
                                  {e.box[0], e.box[1], e.box[2], e.box[3], e.radius, e.count1, e.count2, e.first,
                                   e.kind},
                                  platform::Handle::all),
              kPatchUnit);
}

PatchElement patch(int n) {
  const KernelTablesState& s = kernel_tables;
  PatchElement e;
  if (n < 1 || n > s.patch_count) return e;
  if (n <= s.parts.patches) return s.patches[static_cast<std::size_t>(n - 1)];
  need_scratch(kPatchUnit);
  check_read(platform::read_rec(kPatchUnit, n,
                                {e.box[0], e.box[1], e.box[2], e.box[3], e.radius, e.count1, e.count2, e.first, e.kind},
                                platform::Handle::all),
             kPatchUnit);
  return e;
}

int patch_count() { return kernel_tables.patch_count; }
int first_point_piece() { return kernel_tables.first_piece; }
// Patches added from here on count as point-list pieces: after 12 grid patches the first piece is
// 13. The generation moves too, although no element changes, because the border between the two
// groups does.
void start_point_pieces() {
  kernel_tables.first_piece = kernel_tables.patch_count + 1;
  ++kernel_tables.generation;
}

std::uint64_t kernel_elements_generation() { return kernel_tables.generation; }

// Unlike add_patch, this stores the box as given.
void add_strip(const StripElement& e) {
  KernelTablesState& s = kernel_tables;
  ++s.generation;
  const int n = ++s.strip_count;
  if (n <= s.parts.strips) {
    s.strips.push_back(e);
    return;
  }
  need_scratch(kStripUnit);
  check_write(platform::write_rec(kStripUnit, n, {e.box[0], e.box[1], e.box[2], e.box[3], e.first},
                                  platform::Handle::all),
              kStripUnit);
}

StripElement strip(int n) {
  const KernelTablesState& s = kernel_tables;
  StripElement e;
  if (n < 1 || n > s.strip_count) return e;
  if (n <= s.parts.strips) return s.strips[static_cast<std::size_t>(n - 1)];
  need_scratch(kStripUnit);
  check_read(platform::read_rec(kStripUnit, n, {e.box[0], e.box[1], e.box[2], e.box[3], e.first},
                                platform::Handle::all),
             kStripUnit);
  return e;
}

int strip_count() { return kernel_tables.strip_count; }

void clear_kernel_elements() {
  KernelTablesState& s = kernel_tables;
  ++s.generation;
  s.patches.clear();
  // Old scratch records stay in the file, but with the count at 0 no read reaches them before they
  // are written again.
  s.patch_count = 0;
  s.first_piece = 1;
  s.strips.clear();
  s.strip_count = 0;
}

void open_kernel_scratch() {
  KernelTablesState& s = kernel_tables;
  clear_kernel_elements();
  for (ScratchFile& f : s.scratch) {
    std::array<char, 400> name;
    int status = 0;
    sys::rechfic(f.name, name, status);
    f.resolved = std::string(sys::trimmed(std::string_view(name.data(), name.size())));
    platform::OpenSpec spec;
    spec.status = platform::OpenStatus::unknown;
    spec.access = platform::Access::direct;
    spec.form = platform::Form::unformatted;
    spec.recl = f.record;
    f.open = platform::open_unit(f.unit, f.resolved, spec, platform::Handle::all) == platform::kIoOk;
  }
}

void write_contact_record(int n, float v, float z, float w, float d2, std::int16_t tag) {
  need_scratch(kContactUnit);
  const std::array<char, 2> t = tag_bytes(tag);
  check_write(platform::write_rec(kContactUnit, n, {v, z, w, d2, std::string_view(t.data(), t.size())},
                                  platform::Handle::all),
              kContactUnit);
}

void read_contact_record(int n, float& v, float& z, float& w, float& d2, std::int16_t& tag) {
  need_scratch(kContactUnit);
  std::array<char, 2> t{};
  check_read(platform::read_rec(kContactUnit, n, {v, z, w, d2, std::span<char>(t)}, platform::Handle::all),
             kContactUnit);
  const std::array<std::uint8_t, 2> b = {static_cast<std::uint8_t>(t[0]), static_cast<std::uint8_t>(t[1])};
  tag = platform::get_value<std::int16_t>(b.data(), platform::ByteOrder::little);
}

// To be called while the tables are empty: raising the patch part from 2 to 5 with 4 patches
// stored would make patch(3) look in a vector that holds only two.
void set_kernel_memory_parts(const KernelMemoryParts& parts) { kernel_tables.parts = parts; }
const KernelMemoryParts& kernel_memory_parts() { return kernel_tables.parts; }

std::string kernel_identification_plain() {
  std::string line = kKernelIdentification;
  const std::string word = "KORVEN ";
  // Taking the blank along with the word leaves a single space between its neighbours; a line
  // without the word comes back unchanged.
  if (auto at = line.find(word); at != std::string::npos) line.erase(at, word.size());
  return line;
}

void reset_kernel_tables() {
  KernelTablesState& s = kernel_tables;
  for (ScratchFile& f : s.scratch) {
    if (f.open) platform::close_unit(f.unit);
    f.open = false;
    f.resolved.clear();
  }
  // The names, units and record lengths of the scratch files are kept, so open_kernel_scratch can
  // open them again.
  s.tool = KernelTool{};
  clear_kernel_elements();
  s.parts = KernelMemoryParts{};
  reset_point_chains();
  reset_tool_sampling();
}

}  // namespace drillcycle
