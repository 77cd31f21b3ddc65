/*
 * Keeps a process-wide table of coordinate frames and moves points and vectors between a slot's
 * frame and the computation frame in slot 3. A define call loads a slot's matrix and inverse,
 * makes sure the machine frame has been tried, then recomputes the products with slot 3 that the
 * transforms use. Slot 3 must be loaded before a transform succeeds, but slots may be defined in
 * any order, because loading slot 3 recomputes the products of all loaded slots. The table is set
 * up on first use and has no locking. The fixed-field entries copy or trim their arguments and
 * pass them on to the rep_ functions.
 */
#include "sys/frames.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/os_bridge.h"
#include "sys/directories.h"
#include "sys/expansion.h"
#include "sys/file_types.h"
#include "sys/markers.h"
#include "sys/matrices.h"
#include "sys/reports.h"
#include "sys/text_helpers.h"

namespace sys {
namespace {

constexpr size_t kNameField = 128;

struct Slot {
  char name[kNameField];
  int flags;
  float m[16];    // slot -> model frame
  float inv[16];  // model frame -> slot
  // t and f hold usable values only while both this slot and slot 3 are loaded; readers go through
  // ready_for first.
  float t[16];    // slot -> computation frame
  float f[16];    // computation frame -> slot
};

struct FrameTable {
  Slot slots[kFrameSlots + 1];  // index 0 unused
  bool ready = false;          // the slots hold the table of a new process
};
FrameTable frame_table;

void set_name(Slot& s, std::string_view name) {
  size_t n = std::min(name.size(), kNameField - 1);
  std::memcpy(s.name, name.data(), n);
  s.name[n] = '\0';
}

void init_slot(int i, const char* name, int flags) {
  Slot& s = frame_table.slots[i];
  std::memset(&s, 0, sizeof s);
  set_name(s, name);
  s.flags = flags;
  if (flags != 0) {
    identity_matrix(s.m);
    identity_matrix(s.inv);
  }
}

void ensure_table() {
  if (frame_table.ready) return;
  frame_table.ready = true;
  init_slot(1, "CAD", kFrameDefined | kFrameLoaded | kFrameIdentity);
  init_slot(2, "MACHINE", kFrameDefined | kFrameIdentity);
  // Defined but not loaded: ready_for therefore refuses every slot until a frame has been loaded
  // into slot 3.
  init_slot(3, "CALCUL", kFrameDefined);
  for (int i = 4; i <= kFrameSlots; ++i) init_slot(i, "", 0);
}

// Must be tested before loaded(), which indexes the table without a range check.
bool good_slot(int slot) { return slot >= 1 && slot <= kFrameSlots; }
bool loaded(int slot) { return (frame_table.slots[slot].flags & kFrameLoaded) != 0; }

void set_identity(Slot& s, std::string_view name) {
  identity_matrix(s.m);
  identity_matrix(s.inv);
  s.flags |= kFrameDefined | kFrameLoaded | kFrameIdentity;
  set_name(s, name);
}

void update_identity_flag(Slot& s) {
  float id[16];
  identity_matrix(id);
  if (matrix_equal(s.m, id))
    s.flags |= kFrameIdentity;
  else
    s.flags &= ~kFrameIdentity;
}

// Reads the matrix lines of a frame file: `per_line` numbers on each of `lines` lines.
bool read_lines(std::FILE* f, float* m, int lines) {
  char line[128];
  for (int i = 0; i < lines; ++i) {
    if (std::fgets(line, sizeof line, f) == nullptr) return false;
    int got = lines == 4 ? std::sscanf(line, "%f%f%f%f", &m[i], &m[4 + i], &m[8 + i], &m[12 + i])
                         : std::sscanf(line, "%f%f%f", &m[i], &m[4 + i], &m[8 + i]);
    if (got != lines) return false;
  }
  return true;
}

bool read_form(std::FILE* f, int lines, float* m, float* inv) {
  char header[128];
  // Each attempt starts afresh, because a failed one has moved the file position and may have left
  // part of its numbers in m and inv.
  std::rewind(f);
  identity_matrix(m);
  identity_matrix(inv);
  return std::fgets(header, sizeof header, f) != nullptr && read_lines(f, m, lines) && read_lines(f, inv, lines);
}

int read_frame_file(Slot& s, std::string_view name) {
  // Dropped before anything can fail: after a failed load the slot counts as not loaded, though it
  // keeps its old matrices. If that happens to slot 3, the transforms of all slots return -1 until
  // it is loaded again.
  s.flags &= ~kFrameLoaded;
  std::string host = norm_separators(name);
  if (!file_exists(host)) return -1;
  std::FILE* f = platform::open_stream(name, "rb");
  if (f == nullptr) {
    warn(format_text("cannot open %.*s", static_cast<int>(name.size()), name.data()));
    return -1;
  }
  float m[16], inv[16];
  bool ok = read_form(f, 4, m, inv);
  if (!ok) ok = read_form(f, 3, m, inv);
  std::fclose(f);
  if (!ok) {
    warn(format_text("read error %.*s", static_cast<int>(name.size()), name.data()));
    return -1;
  }
  copy_matrix(s.m, m);
  copy_matrix(s.inv, inv);
  s.flags |= kFrameLoaded;
  update_identity_flag(s);
  return 0;
}

std::string machine_file() {
  std::string name = file_type_pattern(1022);
  expnam_c(name, 128);
  return name;
}

int rep_load(int slot, std::string_view name) {
  Slot& s = frame_table.slots[slot];
  if (name == "CAD" || name == "CAO") {
    set_identity(s, name);
    return 0;
  }
  if (name == "MACHINE") {
    std::string file = machine_file();
    if (file_exists(norm_separators(file))) {
      // A machine file that exists but cannot be read is an error; only a missing one gives the
      // identity.
      if (read_frame_file(s, file) != 0) return -1;
      s.flags |= kFrameDefined;
      return 0;
    }
    set_identity(s, name);
    return 0;
  }
  if (read_frame_file(s, name) != 0) return -1;
  s.flags |= kFrameDefined;
  return 0;
}

void refresh_against_calcul(int slot) {
  Slot& s = frame_table.slots[slot];
  const Slot& c = frame_table.slots[3];
  // Slot to model, then model to computation frame; f goes the opposite way. With a slot shifted
  // by 10 in x and slot 3 by 4, t shifts by 10 - 4 = 6 and f by 4 - 10 = -6.
  multiply_matrix(s.m, c.inv, s.t);
  multiply_matrix(c.m, s.inv, s.f);
  float id[16];
  identity_matrix(id);
  if (matrix_equal(s.t, id))
    s.flags |= kFrameCalculIdentity;
  else
    s.flags &= ~kFrameCalculIdentity;
}

// The machine frame is loaded (or set to the identity) on the first refresh of another slot.
void ensure_machine(int slot) {
  // The test for slot 2 also ends the recursion, since rep_define(2) below comes back here through
  // rep_refresh. If the machine file cannot be read, slot 2 stays unloaded and the next refresh of
  // another slot tries again.
  if (slot == 2 || loaded(2)) return;
  std::string file = machine_file();
  if (file_exists(norm_separators(file))) {
    rep_define(2, file);
  } else {
    set_identity(frame_table.slots[2], file);
  }
}

void refresh_products(int slot) {
  if (slot == 3) {
    // A new computation frame makes the products of all slots stale. This loop also catches up on
    // slots loaded before slot 3, for which the branch below had nothing to compute.
    for (int i = kFrameSlots; i >= 1; --i)
      if ((frame_table.slots[i].flags & kFrameDefined) && loaded(i)) refresh_against_calcul(i);
  } else if (loaded(3)) {
    refresh_against_calcul(slot);
  }
}

void rep_refresh(int slot) {
  // The machine frame comes first, so that a refresh of slot 3 finds it loaded and includes it in
  // the products.
  ensure_machine(slot);
  refresh_products(slot);
}

bool ready_for(int slot) {
  ensure_table();
  return good_slot(slot) && loaded(slot) && loaded(3);
}

int transform_one(int slot, float* p, bool to_calcul, bool point) {
  if (!ready_for(slot)) return -1;
  const Slot& s = frame_table.slots[slot];
  // An x exactly equal to the threshold is transformed here but skipped in transform_many. The
  // test applies to vectors as well as points.
  if ((s.flags & kFrameCalculIdentity) || p[0] > kUndefinedThreshold) return 0;
  const float* m = to_calcul ? s.t : s.f;
  if (point)
    transform_point(p, m, p);
  else
    transform_vector(p, m, p);
  return 0;
}

int transform_many(int slot, int n, float* p, bool to_calcul, bool point) {
  if (!ready_for(slot)) return -1;
  const Slot& s = frame_table.slots[slot];
  if (s.flags & kFrameCalculIdentity) return 0;
  const float* m = to_calcul ? s.t : s.f;
  for (int i = 0; i < n; ++i) {
    float* q = p + 3 * static_cast<size_t>(i);
    if (q[0] >= kUndefinedThreshold) continue;
    if (point)
      transform_point(q, m, q);
    else
      transform_vector(q, m, q);
  }
  return 0;
}

int get_product(int slot, float* out, bool inverse) {
  if (!ready_for(slot)) {
    // A caller that ignores the status gets a matrix that leaves coordinates unchanged.
    identity_matrix(out);
    return -1;
  }
  copy_matrix(out, inverse ? frame_table.slots[slot].f : frame_table.slots[slot].t);
  return 0;
}

bool first_free_slot(int& slot) {
  for (int i = 4; i <= kFrameSlots; ++i) {
    // Nothing clears kFrameDefined except setting up the table anew, so a slot once defined stays
    // taken, even when a later load into it fails. A slot whose first load failed is still free.
    if ((frame_table.slots[i].flags & kFrameDefined) == 0) {
      slot = i;
      return true;
    }
  }
  return false;
}

// The common steps of the fixed-field define entries; false when nothing more is to be done.
bool prepare_fixed_define(int& slot, int& status) {
  ensure_table();
  // status is left as the caller had it.
  if (slot == 1) return false;
  if (slot == 0 && !first_free_slot(slot)) {
    status = -1;
    return false;
  }
  return true;
}

}  // namespace

int rep_define(int slot, std::string_view name) {
  ensure_table();
  if (!good_slot(slot) || name.size() >= kNameField) return -1;
  if (rep_load(slot, name) != 0) return -1;
  rep_refresh(slot);
  return 0;
}

int rep_define_scaled(int slot, double s, std::string_view name) {
  ensure_table();
  // Written as !(s > 0.0) so that a NaN is refused too; isfinite refuses infinity. All these
  // checks precede the load, so a refused call leaves the slot as it was.
  if (!good_slot(slot) || name.size() >= kNameField || !(s > 0.0) || !std::isfinite(s)) return -1;
  if (rep_load(slot, name) != 0) return -1;
  ensure_machine(slot);
  Slot& f = frame_table.slots[slot];
  const float sf = static_cast<float>(s), inv_s = static_cast<float>(1.0 / s);
  // Slot coordinates grow by s while the model position stays put. With s = 2 and a frame shifted
  // by 10 in x, model x 14 was slot x 4 and becomes 14 * 2 - 20 = 8; back again, 8 * 0.5 + 10 =
  // 14. The translation in m is therefore not scaled, but the one in inv is.
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 3; ++k) f.inv[4 * r + k] *= sf;  // inv := inv * diag(s, s, s, 1)
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 4; ++k) f.m[4 * r + k] *= inv_s;  // m := diag(1/s, 1/s, 1/s, 1) * m
  // Computed after the scaling, so that t and f carry it.
  refresh_products(slot);
  return 0;
}

int rep_set_matrix(int slot, const float* values) {
  ensure_table();
  if (!good_slot(slot)) return -1;
  Slot& s = frame_table.slots[slot];
  copy_matrix(s.m, values);
  copy_matrix(s.inv, values + 16);
  s.flags |= kFrameDefined | kFrameLoaded;
  update_identity_flag(s);
  rep_refresh(slot);
  return 0;
}

int rep_get_matrix(int slot, float* out) { return get_product(slot, out, false); }
int rep_get_inverse(int slot, float* out) { return get_product(slot, out, true); }

int rep_point_to_calcul(int slot, float* p) { return transform_one(slot, p, true, true); }
int rep_point_from_calcul(int slot, float* p) { return transform_one(slot, p, false, true); }
int rep_vector_to_calcul(int slot, float* v) { return transform_one(slot, v, true, false); }
int rep_vector_from_calcul(int slot, float* v) { return transform_one(slot, v, false, false); }

int rep_points_to_calcul(int slot, int n, float* p) { return transform_many(slot, n, p, true, true); }
int rep_points_from_calcul(int slot, int n, float* p) { return transform_many(slot, n, p, false, true); }
int rep_vectors_to_calcul(int slot, int n, float* v) { return transform_many(slot, n, v, true, false); }
int rep_vectors_from_calcul(int slot, int n, float* v) { return transform_many(slot, n, v, false, false); }

int rep_flags(int slot) {
  ensure_table();
  return good_slot(slot) ? frame_table.slots[slot].flags : 0;
}

std::string_view rep_name(int slot) {
  ensure_table();
  // The view points into the table, so its text changes when the slot is renamed or set up anew;
  // copy it to keep it.
  return good_slot(slot) ? std::string_view(frame_table.slots[slot].name) : std::string_view();
}

void defrep(int& slot, std::string_view name, int& status) {
  if (!prepare_fixed_define(slot, status)) return;
  // A slot number chosen for slot 0 has already been written back here, even if the load then
  // fails.
  status = rep_define(slot, trimmed(name));
}

void defrepe(int& slot, float scale, std::string_view name, int& status) {
  if (!prepare_fixed_define(slot, status)) return;
  status = rep_define_scaled(slot, scale, trimmed(name));
}

void matrep(int slot, float* m, int& status) { status = rep_get_matrix(slot, m); }
void matrepi(int slot, float* m, int& status) { status = rep_get_inverse(slot, m); }

void ptvcal(int slot, const float* pin, float* pout, int& status) {
  // memmove lets pin and pout overlap or be the same. As the copy comes first, pout holds the
  // untransformed input when the status is -1.
  std::memmove(pout, pin, 3 * sizeof(float));
  status = rep_point_to_calcul(slot, pout);
}
void ptdcal(int slot, const float* pin, float* pout, int& status) {
  std::memmove(pout, pin, 3 * sizeof(float));
  status = rep_point_from_calcul(slot, pout);
}
void vcvcal(int slot, const float* vin, float* vout, int& status) {
  std::memmove(vout, vin, 3 * sizeof(float));
  status = rep_vector_to_calcul(slot, vout);
}
void vcdcal(int slot, const float* vin, float* vout, int& status) {
  std::memmove(vout, vin, 3 * sizeof(float));
  status = rep_vector_from_calcul(slot, vout);
}
void ptsvcal(int slot, int n, const float* pin, float* pout, int& status) {
  // Without the test a negative n would become a huge byte count in the conversion to size_t. For
  // n <= 0 nothing is copied or transformed, but the status still tells whether the slot is ready.
  if (n > 0) std::memmove(pout, pin, 3 * sizeof(float) * static_cast<size_t>(n));
  status = rep_points_to_calcul(slot, n, pout);
}
void ptsdcal(int slot, int n, const float* pin, float* pout, int& status) {
  if (n > 0) std::memmove(pout, pin, 3 * sizeof(float) * static_cast<size_t>(n));
  status = rep_points_from_calcul(slot, n, pout);
}
void vcsvcal(int slot, int n, const float* vin, float* vout, int& status) {
  if (n > 0) std::memmove(vout, vin, 3 * sizeof(float) * static_cast<size_t>(n));
  status = rep_vectors_to_calcul(slot, n, vout);
}
void vcsdcal(int slot, int n, const float* vin, float* vout, int& status) {
  if (n > 0) std::memmove(vout, vin, 3 * sizeof(float) * static_cast<size_t>(n));
  status = rep_vectors_from_calcul(slot, n, vout);
}

void reset_frames() { frame_table.ready = false; }  // the next call sets the slots up anew

}  // namespace sys
