/*
 * Checks the conversion of single points between the model and computation frames, including the
 * cases in which the point must come back unchanged. Frames and environment state belong to the
 * process, so the fixture resets them before and after each of its tests.
 */
#include "zlevel/work_frame.h"

#include <gtest/gtest.h>

#include <cmath>

#include "sys/environment.h"
#include "sys/frames.h"
#include "sys/matrices.h"
#include "tests/support/zone_sandbox.h"

namespace {

class WorkFrame : public ::testing::Test {
 protected:
  testkit::ZoneSandbox box;
  void SetUp() override {
    box.apply_env_here();
    sys::reset_environment_state();
    sys::reset_frames();
  }
  void TearDown() override {
    sys::reset_frames();
    sys::reset_environment_state();
  }

  // The computation frame as the model frame moved by (dx, dy, dz).
  static void shifted_computation_frame(float dx, float dy, float dz) {
    // Two 4x4 matrices follow one another, the second holding the opposite translation; elements
    // 12 to 14 of each are the offsets. A failing ASSERT here leaves only this helper, not the
    // test that called it.
    float values[32];
    sys::identity_matrix(values);
    sys::identity_matrix(values + 16);
    values[12] = dx, values[13] = dy, values[14] = dz;
    values[28] = -dx, values[29] = -dy, values[30] = -dz;
    ASSERT_EQ(sys::rep_set_matrix(3, values), 0);
  }
};

TEST_F(WorkFrame, IdentityFramesGiveTheInputBack) {
  ASSERT_EQ(sys::rep_define(3, "CAD"), 0);
  float x, y, z;
  zlevel::cad_to_calcul(1.5f, -2.0f, 3.25f, x, y, z);
  EXPECT_EQ(x, 1.5f);
  EXPECT_EQ(y, -2.0f);
  EXPECT_EQ(z, 3.25f);
}

TEST_F(WorkFrame, BothDirectionsThroughAMovedComputationFrame) {
  shifted_computation_frame(10, 20, 30);
  float x, y, z;
  zlevel::cad_to_calcul(1, 2, 3, x, y, z);
  float bx, by, bz;
  zlevel::calcul_to_cad(x, y, z, bx, by, bz);
  // Without this check, two conversions that both did nothing would pass the round trip.
  EXPECT_NE(x, 1.0f);
  EXPECT_FLOAT_EQ(bx, 1);
  EXPECT_FLOAT_EQ(by, 2);
  EXPECT_FLOAT_EQ(bz, 3);
  // The move is the frame's translation, one way or the other.
  EXPECT_FLOAT_EQ(std::abs(x - 1), 10);
  EXPECT_FLOAT_EQ(std::abs(z - 3), 30);
}

TEST_F(WorkFrame, UndefinedPointsAndFramesPassThrough) {
  float x, y, z;
  // No computation frame yet: the transform fails and the point stays.
  zlevel::cad_to_calcul(4, 5, 6, x, y, z);
  EXPECT_EQ(x, 4.0f);
  EXPECT_EQ(z, 6.0f);
  shifted_computation_frame(10, 20, 30);
  // An x above 90000 marks an undefined point, so the defined shift of 10, 20, 30 must not be
  // applied.
  zlevel::cad_to_calcul(99999, 0, 0, x, y, z);
  EXPECT_EQ(x, 99999.0f);
  EXPECT_EQ(y, 0.0f);
  EXPECT_EQ(z, 0.0f);
}

TEST(FramePoint, SetAndGet) {
  zlevel::FramePoint p;
  zlevel::set_xyz(p, 1, 2, 3);
  float x, y, z;
  // The return value is z, so the third coordinate is checked here.
  EXPECT_EQ(zlevel::get_xyz(p, x, y, z), 3.0f);
  EXPECT_EQ(x, 1.0f);
  EXPECT_EQ(y, 2.0f);
}

}  // namespace
