/*
 * Checks the reading of the tool parameter file into 140 values and 140 texts of 80 characters,
 * and the status that reports how it went. Each case writes a file, or leaves it out, reads it and
 * compares the status with a value or two. The second test reads one file through both entry
 * points and expects equal values.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cam/tests/cam_test_support.h"
#include "cam/tool_parameters.h"
#include "sys/status_codes.h"

namespace {

namespace fs = std::filesystem;

class ParameterStatus : public camtest::ZoneTest {
 protected:
  fs::path par() const { return box.tmp() / "outil.par"; }
};

// The status tells a block that was read from one that was not, whatever parameter 1 holds.
TEST_F(ParameterStatus, TellsWhatWentWrong) {
  struct Case {
    const char* what;
    std::string bytes;  // empty: no file
    int status;
    float radius;       // parameter 4 afterwards
  } cases[] = {
      {"whole file, parameter 1 of 0", testkit::ParameterFile().set(4, 6).bytes(), sys::kOk, 6.0f},
      {"short file", testkit::ParameterFile().set(4, 6).truncate(5).bytes(), sys::kOk, 6.0f},
      {"empty file", "", sys::kOk, 0.0f},
      {"no file", "", sys::kFileMissing, 0.0f},
      {"letters", testkit::ParameterFile().set(1, 9).set(4, 6).set_line(3, "   radius").bytes(),
       sys::kBadFormat, 0.0f},
      {"long line", testkit::ParameterFile().set(1, 9).set(4, 6).set_line(2, std::string(101, '1')).bytes(),
       sys::kNameTooLong, 0.0f},
  };
  for (const Case& c : cases) {
    fs::remove(par());
    // The expected status decides whether a file is written: the empty and the missing file both
    // have no bytes, and only the first must exist.
    if (c.status != sys::kFileMissing) box.write(par(), c.bytes);
    std::vector<float> v(140, 0.0f);
    std::vector<char> t(140 * 80, ' ');
    EXPECT_EQ(cam::lipar0_status(v, t, 80), c.status) << c.what;
    EXPECT_EQ(v[3], c.radius) << c.what;
    if (c.status != sys::kOk) {
      // Two failing files set parameter 1 to 9, so a 0 here shows that nothing read before the bad
      // line is handed over.
      EXPECT_EQ(v[0], 0.0f) << c.what;  // as lipar0 signals it
    }
  }
}

TEST_F(ParameterStatus, ConvertsToWorkingUnitsLikeLipar0) {
  testkit::write_zone_units(box, 2.0f, 0.5f);
  apply();
  testkit::ParameterFile().set(4, 3).set(10, 1).set(8, 7).write(par());
  std::vector<float> v(140, 0.0f), w(140, 0.0f);
  std::vector<char> t(140 * 80, ' '), u(140 * 80, ' ');
  ASSERT_EQ(cam::lipar0_status(v, t, 80), sys::kOk);
  cam::lipar0(w, u, 80);
  EXPECT_EQ(v, w);
  // Parameter 4 was written as 3 and comes back doubled by the zone's factor of 2.
  EXPECT_EQ(v[3], 6.0f);
  EXPECT_EQ(v[9], 3.0f);
}

}  // namespace
