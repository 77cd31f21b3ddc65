/*
 * Drives the global point transform, the recomputation of boxes through frame slots, and the
 * conversion of axis texts to angles, rotations and frame files. The inputs are small text files
 * written into a sandbox zone, loaded by the code under test and checked on points whose images
 * are easy to work out. The transform, the frame table and the environment state belong to the
 * process, so the tests that load them reset them before and after. Calls that print a message or
 * end the process run in a child, whose output and status are compared.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "cam/axis_strings.h"
#include "cam/global_transform.h"
#include "platform/os_bridge.h"
#include "sys/environment.h"
#include "sys/frames.h"
#include "tests/support/child_process.h"
#include "tests/support/zone_sandbox.h"

namespace {

class GlobalTransform : public ::testing::Test {
 protected:
  testkit::ZoneSandbox box;
  void SetUp() override {
    box.apply_env_here();
    sys::reset_environment_state();
    sys::reset_frames();
    cam::trfoff();
  }
  void TearDown() override {
    cam::trfoff();
    sys::reset_frames();
    sys::reset_environment_state();
  }
};

TEST_F(GlobalTransform, OnOffAndColumns) {
  float x, y, z;
  cam::ltrfrm();  // no file: off
  cam::trfpt(1, 2, 3, x, y, z);
  EXPECT_EQ(x, 1);
  // One column per line: the forward matrix sends (1, 0, 0) to its first line.
  box.write("zone/transfrm.dat", "1\n0 1 0\n-1 0 0\n0 0 1\n0 -1 0\n1 0 0\n0 0 1\n");
  // The first file line, 0 1 0, is the image of the X axis, so (1, 0, 0) goes to (0, 1, 0). The
  // last three lines are the inverse in the same layout: (0, 1, 0) picks its second line, 1 0 0,
  // and comes back.
  cam::ltrfrm();
  cam::trfpt(1, 0, 0, x, y, z);
  EXPECT_FLOAT_EQ(x, 0);
  EXPECT_FLOAT_EQ(y, 1);
  // The same variables are input and output here, so the result must hold when they overlap.
  cam::trfinv(x, y, z, x, y, z);
  EXPECT_FLOAT_EQ(x, 1);
  EXPECT_FLOAT_EQ(y, 0);
  cam::trfoff();
  // With the matrix still on, y would be 5, the old x; 6 shows the point passed through unchanged.
  cam::trfpt(5, 6, 7, x, y, z);
  EXPECT_EQ(y, 6);
  // A flag of 0 turns it off even with matrices after it.
  box.write("zone/transfrm.dat", "0\n0 1 0\n-1 0 0\n0 0 1\n0 -1 0\n1 0 0\n0 0 1\n");
  cam::ltrfrm();
  cam::trfpt(1, 0, 0, x, y, z);
  EXPECT_EQ(x, 1);
}

TEST_F(GlobalTransform, MalformedFileEndsWithTheRuntimeError) {
  box.write("zone/transfrm.dat", "1\nabc\n");
  // The load ends the process with status 1, which would take the test runner down with it.
  auto r = testkit::run_in_child([] { cam::ltrfrm(); });
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("transfrm.dat"), std::string::npos) << r.err;
}

TEST_F(GlobalTransform, BoxesThroughFrames) {
  // Slot 4 shifts by (10, 0, 0): five corners suffice.
  box.write("zone/shift.mul", "1\n1 0 0 10\n0 1 0 0\n0 0 1 0\n0 0 0 1\n1 0 0 -10\n0 1 0 0\n0 0 1 0\n0 0 0 1\n");
  // Slot 5 turns Z into -Y (a quarter turn about X): the box needs all eight corners.
  box.write("zone/tilt.mul", "1\n1 0 0 0\n0 0 -1 0\n0 1 0 0\n0 0 0 1\n1 0 0 0\n0 0 1 0\n0 -1 0 0\n0 0 0 1\n");
  // Each .mul file holds a flag, a 4x4 matrix by rows with the shift in the fourth column, then
  // its inverse: +10 first, -10 second.
  ASSERT_EQ(sys::rep_define(3, "CAD"), 0);
  ASSERT_EQ(sys::rep_define(4, platform::system_path((box.zone() / "shift.mul").string())), 0);
  ASSERT_EQ(sys::rep_define(5, platform::system_path((box.zone() / "tilt.mul").string())), 0);
  const float in[6] = {0, 1, 0, 2, 0, 3};
  float out[6];
  cam::boxrep(in, out, 4);
  const float shifted[6] = {10, 11, 0, 2, 0, 3};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(out[k], shifted[k], 1e-5) << k;
  cam::boxrep(in, out, 5);
  // (x, y, z) -> (x, -z, y)
  const float tilted[6] = {0, 1, -3, 0, 0, 2};
  // Z ran from 0 to 3, so -z gives Y from -3 to 0: the sign change swaps which corner supplies the
  // minimum.
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(out[k], tilted[k], 1e-5) << k;
  float b[6] = {0, 1, 0, 1, 0, 1};
  // x = -1 lowers the X minimum and z = 4 raises the Z maximum, while y = 0.5 lies inside 0 to 1
  // and moves nothing.
  cam::boxext(-1, 0.5f, 4, b);
  EXPECT_EQ(b[0], -1);
  EXPECT_EQ(b[5], 4);
  EXPECT_EQ(b[2], 0);
}

TEST(AxisStrings, TextsToAngles) {
  struct Case {
    const char* text;
    float a1, a2;
  } cases[] = {{"z+", 0, 0}, {"Z", 0, 0}, {"-z", 180, 0}, {"Y-", -90, 0}, {"+y", 90, 0},
               {"Y ", 90, 0}, {"X+", 0, -90}, {"-X", 0, 90}, {"", 0, 0}};
  for (const Case& c : cases) {
    std::string t = c.text;
    // No case expects 7, so an angle that convrt leaves unwritten fails the comparison.
    float a1 = 7, a2 = 7, a3 = 7;
    if (t.empty()) {
      auto r = testkit::run_in_child([&] { cam::convrt(t, a1, a2, a3); });
      EXPECT_EQ(r.out, " convrt: str pas connue \"\"\n");
      continue;
    }
    cam::convrt(t, a1, a2, a3);
    EXPECT_EQ(a1, c.a1) << c.text;
    EXPECT_EQ(a2, c.a2) << c.text;
    EXPECT_EQ(a3, 0) << c.text;
  }
  auto r = testkit::run_in_child([] {
    std::string t = "q+";
    float a1, a2, a3;
    cam::convrt(t, a1, a2, a3);
  });
  // The text went in as "q+": it is put in capitals before it is looked up and refused.
  EXPECT_EQ(r.out, " convrt: str pas connue \"Q+\"\n");
}

TEST(AxisStrings, RotationTimesInverseIsTheIdentity) {
  float m[9], inv[9];
  float a1 = 0.3f, a2 = -1.1f, a3 = 2.0f;
  cam::matrot(a1, a2, a3, m);
  // matinv must come after matrot: it negates the caller's angles, and matrot would then build the
  // wrong rotation.
  cam::matinv(a1, a2, a3, inv);
  EXPECT_FLOAT_EQ(a1, -0.3f);  // negated in place
  cam::prdmat(m, inv);
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(m[k], k % 4 == 0 ? 1.0f : 0.0f, 1e-6) << k;
}

TEST(AxisStrings, FrameFilesReadBackByTheFrameTable) {
  testkit::ZoneSandbox box;
  box.apply_env_here();
  sys::reset_environment_state();
  sys::reset_frames();
  std::string none = platform::system_path((box.zone() / "none.trn").string());
  std::string y = platform::system_path((box.zone() / "y.trn").string());
  std::string t = "Z";
  float a1 = 0, a2 = 0, a3 = 0;
  // The Z axis needs no rotation, so the file holds the flag 0 and no matrix.
  cam::matdef(t, a1, a2, a3, none);
  EXPECT_EQ(box.read("zone/none.trn"), " 0\r\n");
  t = "Y-";
  cam::matdef(t, a1, a2, a3, y);
  EXPECT_EQ(a1, -90);
  std::string text = box.read("zone/y.trn");
  EXPECT_EQ(text.substr(0, 4), " 1\r\n");
  // The 3x3 form read by the frame table: a rotation of -90 degrees about X.
  ASSERT_EQ(sys::rep_define(3, "CAD"), 0);
  ASSERT_EQ(sys::rep_define(4, y), 0);
  float m[16];
  sys::rep_get_matrix(4, m);
  float p[3] = {0, 1, 0};
  sys::rep_point_to_calcul(4, p);
  EXPECT_NEAR(p[1], 0, 1e-6);
  // A quarter turn about X sends (0, 1, 0) onto the Z axis; either direction is accepted.
  EXPECT_NEAR(std::fabs(p[2]), 1, 1e-6);
  sys::reset_frames();
  sys::reset_environment_state();
}

}  // namespace
