/*
 * Defines coordinate frames in numbered slots, either by a known name or from a matrix file, and
 * checks name, flags and status. Where a file defines the frame, a point is also sent from slot 1
 * through it, which shows the direction of the matrices and the effect of the scale.
 */
#include "bandraster/frames_by_name.h"

#include <gtest/gtest.h>

#include <string>

#include "bandraster/tests/band_test_support.h"
#include "sys/frames.h"
#include "sys/status_codes.h"

namespace {

using bandtest::BandTest;

class FramesByName : public BandTest {
 protected:
  // A frame file moving points by (dx, dy, dz) one way and back the other.
  void write_shift(const std::string& name, float dx, float dy, float dz) {
    auto row = [](float a, float b, float c, float d) {
      return std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " + std::to_string(d) + "\n";
    };
    // The second matrix has to be the inverse of the first; for a pure shift that means the signs
    // turned round.
    box.write(box.tmp() / name, "frame\n" + row(1, 0, 0, dx) + row(0, 1, 0, dy) + row(0, 0, 1, dz) + row(0, 0, 0, 1) +
                                    row(1, 0, 0, -dx) + row(0, 1, 0, -dy) + row(0, 0, 1, -dz) + row(0, 0, 0, 1));
  }
  static std::array<float, 3> to_calcul(float x, float y, float z) {
    std::array<float, 3> p = {x, y, z};
    sys::rep_point_to_calcul(1, p.data());
    return p;
  }
};

TEST_F(FramesByName, CaoAndCadGiveTheModelFrame) {
  for (const char* name : {"CAO", "CAD"}) {
    EXPECT_EQ(bandraster::rep_byname(4, name), 0);
    EXPECT_EQ(sys::rep_name(4), "CAD") << name;
    EXPECT_NE(sys::rep_flags(4) & sys::kFrameIdentity, 0) << name;
  }
  EXPECT_EQ(bandraster::rep_byname(5, "MACHINE"), 0);
  EXPECT_EQ(sys::rep_name(5), "MACHINE");
}

TEST_F(FramesByName, SlotZeroTakesTheFirstFreeSlotAndSlotOneIsNeverRedefined) {
  int slot = 4, status = 99;
  bandraster::defrpn(slot, "CAD", status);
  slot = 5;
  bandraster::defrpn(slot, "CAO    ", status);
  // Slots 4 and 5 are taken by now, so 0 is replaced by 6. Once 7 and 8 are filled too, a request
  // for a free slot gives status -1 and leaves slot at 0.
  slot = 0;
  bandraster::defrpn(slot, "CAD", status);
  EXPECT_EQ(slot, 6);
  EXPECT_EQ(status, 0);
  for (int s : {7, 8}) bandraster::rep_byname(s, "CAD");
  slot = 0;
  bandraster::defrpne(slot, 2.0f, "CAD", status);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(slot, 0);

  write_shift("shift.trn", 5, 0, 0);
  slot = 1;
  // 99 is a marker: it is still there after the call, so a refused change of slot 1 is not
  // reported through status.
  status = 99;
  bandraster::defrpn(slot, "$TMP/shift.trn", status);
  EXPECT_EQ(status, 99);
  EXPECT_EQ(sys::rep_name(1), "CAD");
  EXPECT_NE(sys::rep_flags(1) & sys::kFrameIdentity, 0);
}

TEST_F(FramesByName, FrameFilesAreFoundThroughTheirExpandedNames) {
  write_shift("bin.trn", 10, 20, 0);
  int slot = 3, status = 99;
  bandraster::defrpn(slot, "$TMP/bin.trn", status);
  EXPECT_EQ(status, 0);
  // The point goes through the second matrix of the file: 1 - 10 = -9 and 2 - 20 = -18.
  const auto p = to_calcul(1, 2, 3);
  EXPECT_FLOAT_EQ(p[0], -9);
  EXPECT_FLOAT_EQ(p[1], -18);
  EXPECT_FLOAT_EQ(p[2], 3);

  // With a scale the coordinates in the frame are those of the file times the scale.
  sys::reset_frames();
  status = 99;
  bandraster::defrpne(slot, 2.0f, "$TMP/bin.trn", status);
  EXPECT_EQ(status, 0);
  // The scale is applied after the shift, (1 - 10) * 2 = -18; scaling first would give 2 - 10 =
  // -8.
  const auto q = to_calcul(1, 2, 3);
  EXPECT_FLOAT_EQ(q[0], -18);
  EXPECT_FLOAT_EQ(q[1], -36);
  EXPECT_FLOAT_EQ(q[2], 6);
}

TEST_F(FramesByName, NamesThatCannotBeResolvedOrReadDefineNothing) {
  EXPECT_EQ(bandraster::rep_byname(4, "$TMP/missing.trn"), sys::kFileMissing);
  EXPECT_EQ(sys::rep_flags(4) & sys::kFrameDefined, 0);
  // This file exists but has no numbers after its first line, which gives -1 and not the code for
  // a missing file.
  box.write(box.tmp() / "bad.trn", "frame\nnot a matrix\n");
  EXPECT_EQ(bandraster::rep_byname_scaled(4, 1.0f, "$TMP/bad.trn"), -1);
  EXPECT_EQ(sys::rep_flags(4) & sys::kFrameDefined, 0);
}

}  // namespace
