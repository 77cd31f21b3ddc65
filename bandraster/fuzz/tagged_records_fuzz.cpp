// Fuzz target for the tagged text records: the bytes choose a sequence of lines (headers in
// both layouts, rows of integers and reals, comment lines, tags of any text), which
// are written with the writers and read back with the readers. Every value must come back
// (the reals of a header to its two decimals), and the end of the file must follow the last
// line, whatever the tags and comments hold.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bandraster/tagged_records.h"
#include "platform/unit_io.h"
#include "tests/support/fuzz_scratch.h"

namespace {

constexpr int kUnit = 12;

struct Bytes {
  const std::uint8_t* p;
  std::size_t n;
  std::uint32_t take(int count) {
    std::uint32_t v = 0;
    for (int k = 0; k < count; ++k) {
      v = v << 8 | (n > 0 ? *p : 0);
      if (n > 0) ++p, --n;
    }
    return v;
  }
  int in(int lo, int hi) { return lo + static_cast<int>(take(4) % static_cast<std::uint32_t>(hi - lo + 1)); }
  std::string text(int max) {
    std::string s(static_cast<std::size_t>(in(0, max)), ' ');
    for (char& c : s) c = static_cast<char>(32 + take(1) % 95);
    return s;
  }
};

struct Line {
  int kind;  // 0 wide header, 1 narrow header, 2 integers, 3 reals
  std::vector<int> ints;
  std::vector<float> reals;
};

const std::string& scratch_file() {
  static const std::string path = testkit::make_fuzz_dir("kvn_tagged") + "/lines.txt";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  Bytes b{data, size};
  const std::string& path = scratch_file();
  ::unlink(path.c_str());
  if (platform::open_unit(kUnit, path, {platform::OpenStatus::new_file}) != 0) std::abort();
  std::vector<Line> lines;
  for (int count = 0; b.n > 0 && count < 64; ++count) {
    const int kind = b.in(0, 4);
    bandraster::set_tag(b.text(40));
    if (kind == 4) {
      platform::write_fmt(kUnit, "(a)", {"#" + b.text(60)});
      continue;
    }
    Line l{kind, {}, {}};
    if (kind < 2) {
      // Values that keep a blank before each field.
      l.ints = {b.in(-999, 9999), kind == 0 ? b.in(-9999, 99999) : b.in(-99, 999), b.in(-99, 999)};
      l.reals = {static_cast<float>(b.in(-99999, 999999)) / 100.0f};
      const int st = kind == 0 ? bandraster::write_header_wide(kUnit, l.ints[0], l.ints[1], l.ints[2], l.reals[0])
                               : bandraster::write_header_narrow(kUnit, l.ints[0], l.ints[1], l.ints[2], l.reals[0]);
      if (st != 1) std::abort();
    } else if (kind == 2) {
      l.ints.resize(static_cast<std::size_t>(b.in(1, 9)));
      for (int& v : l.ints) v = b.in(-9999, 99999);
      if (bandraster::write_int_row(kUnit, l.ints) != 1) std::abort();
    } else {
      l.reals.resize(static_cast<std::size_t>(b.in(1, 9)));
      for (float& v : l.reals) {
        std::uint32_t bits = b.take(4);
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v)) v = 0.0f;
      }
      if (bandraster::write_real_row(kUnit, l.reals) != 1) std::abort();
    }
    if (!bandraster::current_tag().empty()) std::abort();
    lines.push_back(l);
  }
  platform::close_unit(kUnit);

  if (platform::open_unit(kUnit, path, {platform::OpenStatus::old_file}) != 0) std::abort();
  for (const Line& l : lines) {
    if (l.kind < 2) {
      int i1 = 0, i2 = 0, i3 = 0, end = -1;
      float v = 0;
      bandraster::sdrsep(kUnit, i1, i2, i3, v, end);
      if (end != 0 || i1 != l.ints[0] || i2 != l.ints[1] || i3 != l.ints[2] ||
          std::fabs(v - l.reals[0]) > 0.006f + 1e-6f * std::fabs(l.reals[0]))
        std::abort();
    } else if (l.kind == 2) {
      std::vector<int> got(l.ints.size());
      bandraster::sdrni(kUnit, got);
      if (got != l.ints) std::abort();
    } else {
      std::vector<float> got(l.reals.size());
      bandraster::sdrnr(kUnit, got);
      for (std::size_t k = 0; k < got.size(); ++k)
        if (got[k] != l.reals[k] && !(got[k] == 0 && l.reals[k] == 0)) std::abort();
    }
  }
  int i1, i2, i3, end = -1;
  float v;
  bandraster::sdrsep(kUnit, i1, i2, i3, v, end);
  if (end != 1) std::abort();
  platform::close_unit(kUnit);
  return 0;
}
