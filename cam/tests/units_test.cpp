/*
 * Pins down how the unit services turn an environment variable and the zone store into a unit
 * code, a scale and a gap. The code and scale tests set KVNUNITS or the zone file and then call
 * apply(), since values already read are kept. The gap tests work on entry 31 of the store, and
 * the read that ends the program runs in a child process so that the test itself survives.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "cam/units.h"
#include "cam/tests/cam_test_support.h"
#include "sys/status_codes.h"
#include "sys/zone_store.h"
#include "tests/support/child_process.h"

namespace {

using camtest::ZoneTest;

class Units : public ZoneTest {};

// Only the exact lower-case word inch gives code 2; other spellings, mm and an unset variable give
// 1.
TEST_F(Units, UnitCodeFromKvnUnits) {
  struct Case {
    std::optional<std::string> units;
    int code;
  } cases[] = {{"inch", 2}, {"inches", 1}, {"INCH", 1}, {"mm", 1}, {std::nullopt, 1}};
  for (const Case& c : cases) {
    if (c.units)
      box.set_env("KVNUNITS", *c.units);
    else
      box.unset_env("KVNUNITS");
    apply();
    int code = 0;
    cam::unicod(code);
    EXPECT_EQ(code, c.code) << c.units.value_or("(unset)");
  }
  EXPECT_EQ(cam::fcinch(2), 0.03937008f);
  for (int code : {0, 1, 3, -2}) {
    EXPECT_EQ(cam::fcinch(code), 1.0f) << code;
    EXPECT_EQ(cam::uninrm(code), 1) << code;
  }
  EXPECT_EQ(cam::uninrm(2), 2);
}

TEST_F(Units, ScaleFromZoneKey) {
  struct Case {
    std::optional<float> ec;
    float scale;
  } cases[] = {{std::nullopt, 1.0f}, {0.0f, 1.0f}, {-3.0f, 1.0f}, {2.5f, 2.5f}, {0.25f, 0.25f}};
  for (const Case& c : cases) {
    testkit::write_zone_units(box, c.ec);
    apply();
    // Starting at -1 makes the check fail if unifac leaves its output alone.
    float scale = -1;
    cam::unifac(scale);
    EXPECT_EQ(scale, c.scale) << (c.ec ? *c.ec : -999.0f);
  }
}

TEST_F(Units, NoZoneFileGivesScaleOneAndLeavesNoFile) {
  float scale = -1;
  cam::unifac(scale);
  EXPECT_EQ(scale, 1.0f);
  EXPECT_FALSE(box.exists(box.zone() / "zone.inf"));
}

TEST_F(Units, CodeAndScaleAreReadOnce) {
  box.set_env("KVNUNITS", "inch");
  testkit::write_zone_units(box, 2.0f);
  apply();
  float factor = 0;
  // The factor is the inch factor divided by the scale: 0.03937008 / 2.0 = 0.01968504.
  cam::unicnv(factor);
  EXPECT_FLOAT_EQ(factor, 0.01968504f);
  // Changes during the run are not seen.
  int n = 0;
  sys::zputec(n, 4.0f);
  ::setenv("KVNUNITS", "mm", 1);
  int code = 0;
  float scale = 0;
  cam::getuni(code, scale);
  EXPECT_EQ(code, 2);
  EXPECT_EQ(scale, 2.0f);
}

TEST_F(Units, GapWrittenAndReadBack) {
  float gap = -1;
  cam::ligap(gap);
  EXPECT_EQ(gap, 0.0f);

  cam::ecgap(1.5f);
  cam::ligap(gap);
  EXPECT_EQ(gap, 1.5f);
  std::array<char, 60> text;
  int n = 0;
  sys::zget(n, 31, text);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(std::string(text.data(), text.size()), "     1.500                 gap" + std::string(30, ' '));

  // A second write rewrites the entry in place.
  cam::ecgap(-0.25f);
  cam::ligap(gap);
  EXPECT_EQ(gap, -0.25f);
  // Searching on from entry 1 must find nothing, which shows that the second ecgap added no
  // duplicate.
  n = 1;
  sys::zfind(n, 31);
  EXPECT_EQ(n, sys::kNotFound);
}

TEST_F(Units, GapReadFromAFixtureEntry) {
  testkit::write_zone_units(box, 1.0f, 0.75f);
  apply();
  float gap = 0;
  cam::ligap(gap);
  EXPECT_EQ(gap, 0.75f);
}

TEST_F(Units, GapTooWideForItsColumnsStaysReadable) {
  // 12345678.000 needs twelve columns and the field has ten, so the value is stored with three
  // significant digits and reads back as 12300000.
  cam::ecgap(12345678.0f);
  std::array<char, 60> text;
  int n = 0;
  sys::zget(n, 31, text);
  EXPECT_EQ(std::string(text.data(), 10), " 0.123E+08");
  float gap = 0;
  cam::ligap(gap);
  EXPECT_EQ(gap, 12300000.0f);
}

TEST_F(Units, GapEntryThatIsNoNumberEndsTheProgram) {
  testkit::KeyedStoreFile().put_text("31", "gap").write(box.zone() / "zone.inf");
  auto r = testkit::run_in_child([] {
    float gap = 0;
    cam::ligap(gap);
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(r.err.empty());
}

}  // namespace
