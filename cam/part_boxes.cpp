#include "cam/part_boxes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "cam/global_transform.h"
#include "cam/part_model.h"
#include "cam/stored_integers.h"
#include "sys/frames.h"
#include "sys/markers.h"

namespace cam {
namespace {

struct RunningBox {
  std::array<float, 6> box{};  // zeros until the first boxini
};
RunningBox running_box;

using Record = std::array<float, 12>;

// Calls fn(e, record) for the entity records 10 to N of the catalogue; the first record that
// cannot be read ends the walk (the records after it are missing too). Returns the status of
// the header's read.
template <class Fn>
int for_each_entity(Fn fn) {
  Record header{};
  int status = 0;
  lirbas(1, header, status);
  if (status != 0) return status;
  const int last = nearest_int(header[0]);
  Record record{};
  for (int e = kFirstEntity; e <= last; ++e) {
    int st = 0;
    lirbas(e, record, st);
    if (st != 0) break;
    fn(e, record);
  }
  return 0;
}

bool selected(const Record& r, int mode) {
  return nearest_int(r[2]) == kStateInUse && !(mode == 1 && nearest_int(r[5]) == kCodeStock);
}

void add_point(float x, float y, float z, int q) {
  if (x >= sys::kUndefinedThreshold || z >= sys::kUndefinedThreshold) return;
  const float in[3] = {x, y, z};
  float out[3];
  int status = 0;
  sys::ptvcal(q, in, out, status);
  boxadd(out[0], out[1], out[2]);
}

// The first record of entity e's list in field `field` (0: none, or the entity unreadable).
int list_start(int e, int field) {
  Record r{};
  int status = 0;
  lirbas(e, r, status);
  return status == 0 ? nearest_int(r[static_cast<size_t>(field - 1)]) : 0;
}

void close_all_lists() {
  int status = 0;
  fervis(status);
  ferusb(status);
  feruss(status);
  ferfac(status);
  ferdim(status);
}

void set_group(int g, int field, float value) {
  // Writes need the catalogue in update mode; one left open for reading is reopened.
  ferbas();
  basmod(3);
  (void)for_each_entity([&](int e, const Record& r) {
    if (nearest_int(r[4]) / 1000 != g) return;
    int status = 0;
    ecrchp(e, field, value, status);
  });
  ferbas();
  int status = 0;
  ferdim(status);
}

}  // namespace

void boxini() {
  running_box.box = {9999999.0f, -9999999.0f, 9999999.0f, -9999999.0f, 9999999.0f, -9999999.0f};
}

void boxadd(float x, float y, float z) {
  const float p[3] = {x, y, z};
  for (int k = 0; k < 3; ++k) {
    float& lo = running_box.box[static_cast<size_t>(2 * k)];
    float& hi = running_box.box[static_cast<size_t>(2 * k + 1)];
    if (lo > p[k]) lo = p[k];
    if (!(hi >= p[k])) hi = p[k];
  }
}

void boxget(std::span<float, 6> box) { std::copy(running_box.box.begin(), running_box.box.end(), box.begin()); }

void boxvis(int e, int q) {
  int status = 0;
  ouvvis(status);
  const int first = list_start(e, kKindVisu);
  if (first == 0) return;
  for (int n = first;; ++n) {
    float x, y, z;
    lirvis(n, x, y, z, status);
    if (status != 0 || x == sys::kListEnd) return;  // the last list of a file has no separator
    add_point(x, y, z, q);
    if (n == INT32_MAX) return;
  }
}

void boxfac(int e, int q) {
  int status = 0;
  ouvfac(status);
  int n = list_start(e, kKindFace);
  if (n == 0) return;
  float x, y, z;
  // Every read moves on by one record and the end of the file ends the list, so damaged counts
  // cannot make this run past the file.
  const auto next = [&]() {
    if (n == INT32_MAX) return false;
    lirfac(n++, x, y, z, status);
    return status == 0;
  };
  while (next()) {
    const int code = truncated_int(x);
    if (code == static_cast<int>(sys::kListEnd)) return;
    if (!next()) return;
    if (code == 1) {
      const std::int64_t count = static_cast<std::int64_t>(truncated_int(x)) * truncated_int(y);
      for (std::int64_t k = 0; k < count; ++k) {
        if (!next()) return;
        add_point(x, y, z, q);
      }
    } else {
      int count = truncated_int(x);
      while (count != 0) {
        for (int k = 0; k < count; ++k) {
          if (!next()) return;
          add_point(x, y, z, q);
        }
        if (!next()) return;
        count = truncated_int(x);
      }
    }
  }
}

void boxent(int e, std::span<float, 6> box) {
  boxini();
  boxvis(e, 1);
  boxfac(e, 1);
  boxget(box);
}

void boxpar(int mode, std::span<float, 6> box, int& status) {
  Record header{};
  lirbas(1, header, status);
  if (status == 0) {
    int st = 0;
    ouvfac(st);
    boxini();
    (void)for_each_entity([&](int e, const Record& r) {
      if (!selected(r, mode)) return;
      boxvis(e, 1);
      boxfac(e, 1);
    });
  }
  boxget(box);
  close_all_lists();
  ferbas();
}

void boxdim(int mode, std::span<float, 6> box) {
  std::array<float, 6> out = {999999.0f, -999999.0f, 999999.0f, -999999.0f, 999999.0f, -999999.0f};
  (void)for_each_entity([&](int e, const Record& r) {
    if (!selected(r, mode) || nearest_int(r[7]) == 0) return;
    std::array<float, 6> b{};
    int status = 0;
    lirdim(e, b, status);
    if (status != 0 || std::fabs(b[0]) > sys::kUndefinedThreshold) return;
    std::array<float, 6> t{};
    boxrep(b.data(), t.data(), 1);
    for (size_t k = 0; k < 6; k += 2) {
      out[k] = std::min(out[k], t[k]);
      out[k + 1] = std::max(out[k + 1], t[k + 1]);
    }
  });
  std::copy(out.begin(), out.end(), box.begin());
  ferbas();
  int status = 0;
  ferdim(status);
}

void mnxch7(float& least, float& greatest) {
  least = 99999.0f;
  greatest = -99999.0f;
  Record header{};
  int status = 0;
  lirbas(1, header, status);
  if (status != 0) return;
  ouvfac(status);
  (void)for_each_entity([&](int, const Record& r) {
    if (nearest_int(r[2]) != kStateInUse || nearest_int(r[5]) == kCodeStock || nearest_int(r[7]) == 0) return;
    least = std::min(least, r[6]);
    greatest = std::max(greatest, r[6]);
  });
}

void ecrgr7(int g, float value) { set_group(g, kFieldValue, value); }
void etagrp(int g, int state) { set_group(g, kFieldState, static_cast<float>(state)); }
void offgrp(int g) { etagrp(g, kStateOff); }
void ongrp(int g) { etagrp(g, kStateInUse); }

void reset_running_box() { running_box = RunningBox{}; }

}  // namespace cam
