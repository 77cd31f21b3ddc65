/*
 * Supplies the run's unit code, unit scale and gap to the conversions of lengths. getuni fills
 * unit_cache on its first call, and unicod, unifac and unicnv go through it, so a later change of
 * the settings is not seen until the cache is reset; ligap and ecgap go to the zone at each call.
 */
#include "cam/units.h"

#include <array>
#include <string>

#include "platform/format_edit.h"
#include "platform/unit_io.h"
#include "sys/expansion.h"
#include "sys/text_helpers.h"
#include "sys/zone_store.h"

namespace cam {
namespace {

constexpr int kGapEntry = 31;

struct UnitCache {
  int code = 0;  // 0: not read yet
  float scale = 1.0f;
};
UnitCache unit_cache;

}  // namespace

void getuni(int& code, float& scale) {
  if (unit_cache.code == 0) {
    std::array<char, 200> units;
    int status = 0;
    sys::expnam("$KVNUNITS", units, status);
    const int c = sys::trimmed(std::string_view(units.data(), units.size())) == "inch" ? kUnitInch
                                                                                    : kUnitMillimetre;
    int n = 0;
    float ec = 0.0f;
    sys::zgetec(n, ec);
    // A missing key leaves ec at 0; NaN is not greater than 0 either.
    unit_cache.scale = (n < 0 || !(ec > 0.0f)) ? 1.0f : ec;
    // The code is 1 or 2 here, never 0, so it also marks the scale as read.
    unit_cache.code = c;
  }
  code = unit_cache.code;
  scale = unit_cache.scale;
}

void unicod(int& code) {
  float scale;
  getuni(code, scale);
}

void unifac(float& scale) {
  int code;
  getuni(code, scale);
}

float fcinch(int code) { return code == kUnitInch ? kInchFactor : 1.0f; }

void unicnv(float& factor) {
  int code;
  float scale;
  getuni(code, scale);
  // getuni lets through only a scale above 0, so the division is defined.
  factor = fcinch(code) / scale;
}

int uninrm(int code) { return code == kUnitInch ? kUnitInch : kUnitMillimetre; }

void ligap(float& gap) {
  std::array<char, 60> text;
  int n = 0;
  sys::zget(n, kGapEntry, text);
  if (n <= 0) {
    gap = 0.0f;
    return;
  }
  platform::read_internal_list(std::string_view(text.data(), text.size()), {gap});
}

void ecgap(float gap) {
  std::array<char, 60> text;
  int found = 0;
  sys::zget(found, kGapEntry, text);
  std::string value = platform::edit_fixed(gap, 10, 3);
  // 1000000.0 needs 11 columns with three decimals and would come back as asterisks, which ligap
  // could not read.
  if (value[0] == '*') value = platform::edit_exponent(gap, 10, 3, 0, 'E');
  sys::set_fixed(text, value + platform::edit_text("   gap", 20));
  int n = found > 0 ? found : 0;
  sys::zput(n, kGapEntry, std::string_view(text.data(), text.size()));
}

void reset_units_cache() { unit_cache = UnitCache{}; }

}  // namespace cam
