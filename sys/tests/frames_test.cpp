/*
 * Checks the table of coordinate frames, numbered 1 to 8, then the functions that build file names
 * from type numbers and store views. Most frame tests build a matrix and its inverse, write them
 * as a text file into a sandbox zone, define a slot from that file and push points through it.
 * Slot 1 acts as the model frame, 2 as the machine frame and 3 as the computation frame. Points
 * convert to or from a slot only once slot 3 is defined, though other slots may be defined
 * earlier. The table outlives a single test, so the fixture resets it before and after each one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/os_bridge.h"
#include "sys/environment.h"
#include "sys/file_types.h"
#include "sys/frames.h"
#include "sys/matrices.h"
#include "sys/status_codes.h"
#include "tests/support/child_process.h"
#include "tests/support/zone_sandbox.h"

namespace {

// A frame file in the 4x4 form: line i+1 holds m[i], m[4+i], m[8+i], m[12+i].
std::string frame_text(const float* m, const float* inv) {
  // The leading 1 announces the 4x4 form; the 3x3 form starts with 0. Both matrices follow, the
  // direct one first, with nothing between them.
  std::string s = "1\n";
  char buf[200];
  for (const float* a : {m, inv})
    for (int i = 0; i < 4; ++i) {
      std::snprintf(buf, sizeof buf, "%g %g %g %g\r\n", a[i], a[4 + i], a[8 + i], a[12 + i]);
      s += buf;
    }
  return s;
}

// Offsets sit in elements 12 to 14 because matrices are stored column by column. The identity is
// written first since callers pass uninitialised arrays.
void translation(float* m, float x, float y, float z) {
  sys::identity_matrix(m);
  m[12] = x;
  m[13] = y;
  m[14] = z;
}

// The sandbox variables must be in the process before the environment state is reset, so that
// later lookups see this test's zone and not the previous one.
class Frames : public ::testing::Test {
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
  std::string zone_file(const char* name, const std::string& text) {
    box.write(std::string("zone/") + name, text);
    return platform::system_path((box.zone() / name).string());
  }
};

TEST_F(Frames, NothingMovesBeforeTheComputationFrame) {
  float p[3] = {1, 2, 3};
  EXPECT_EQ(sys::rep_point_to_calcul(1, p), -1);
  EXPECT_EQ(sys::rep_points_to_calcul(1, 1, p), -1);
  float m[16];
  // Even on failure the output matrix is filled, with the identity, so a caller that ignores the
  // status still gets a usable matrix.
  EXPECT_EQ(sys::rep_get_matrix(1, m), -1);
  float id[16];
  sys::identity_matrix(id);
  EXPECT_EQ(sys::matrix_equal(m, id), 1);
  EXPECT_EQ(p[0], 1);
  // Slots 9 and 0 lie just outside the table, and a name of 128 characters is refused whatever the
  // slot.
  EXPECT_EQ(sys::rep_define(9, "CAD"), -1);
  EXPECT_EQ(sys::rep_define(0, "CAD"), -1);
  EXPECT_EQ(sys::rep_define(4, std::string(128, 'a')), -1);
}

TEST_F(Frames, ComputationFrameAsTheModelFrame) {
  ASSERT_EQ(sys::rep_define(3, "CAD"), 0);
  EXPECT_TRUE(sys::rep_flags(1) & sys::kFrameCalculIdentity);
  float p[3] = {1, 2, 3};
  EXPECT_EQ(sys::rep_point_to_calcul(1, p), 0);
  EXPECT_EQ(p[1], 2);
  // The machine frame was set to the identity on that first refresh (no transfo.dat).
  EXPECT_TRUE(sys::rep_flags(2) & sys::kFrameLoaded);
}

TEST_F(Frames, TheInverseIsReadNotComputed) {
  float m[16], inv[16];
  translation(m, 10, 0, 0);
  // A computed inverse would give -10 in x, so the +5 in y seen below can only come from the
  // second matrix in the file.
  translation(inv, 0, 5, 0);  // deliberately not the inverse of m
  std::string file = zone_file("outil12.mul", frame_text(m, inv));
  ASSERT_EQ(sys::rep_define(3, "CAD"), 0);
  ASSERT_EQ(sys::rep_define(4, file), 0);
  float p[3] = {1, 1, 1};
  ASSERT_EQ(sys::rep_point_to_calcul(4, p), 0);  // by M: +10 in x
  EXPECT_FLOAT_EQ(p[0], 11);
  float q[3] = {1, 1, 1};
  ASSERT_EQ(sys::rep_point_from_calcul(4, q), 0);  // by the file's inverse: +5 in y
  EXPECT_FLOAT_EQ(q[0], 1);
  EXPECT_FLOAT_EQ(q[1], 6);
  float v[3] = {1, 1, 1};
  sys::rep_vector_to_calcul(4, v);  // vectors ignore translations
  EXPECT_FLOAT_EQ(v[0], 1);
  // A slot defined before the computation frame gets its products when that is defined.
  sys::reset_frames();
  ASSERT_EQ(sys::rep_define(5, file), 0);
  float r[3] = {0, 0, 0};
  EXPECT_EQ(sys::rep_point_to_calcul(5, r), -1);
  ASSERT_EQ(sys::rep_define(3, file), 0);
  // The refused call left r at zero, so it can be reused here. Slots 5 and 3 share the file, and a
  // true inverse would bring the point back to the origin instead of (10, 5, 0).
  EXPECT_EQ(sys::rep_point_to_calcul(5, r), 0);
  EXPECT_FLOAT_EQ(r[1], 5);  // M(5) * inv(3): +10 in x, then +5 in y
  EXPECT_FLOAT_EQ(r[0], 10);
}

TEST_F(Frames, UndefinedCoordinatesAndArrays) {
  float m[16], inv[16];
  translation(m, 1, 0, 0);
  translation(inv, -1, 0, 0);
  std::string file = zone_file("f.mul", frame_text(m, inv));
  sys::rep_define(3, "CAD");
  sys::rep_define(4, file);
  float single[3] = {90000, 0, 0};
  sys::rep_point_to_calcul(4, single);  // the single forms move x = 90000
  EXPECT_FLOAT_EQ(single[0], 90001);
  float above[3] = {99999, 0, 0};
  sys::rep_point_to_calcul(4, above);
  EXPECT_FLOAT_EQ(above[0], 99999);
  // Three points of three coordinates each; the middle one carries the x that the array forms
  // treat as undefined.
  float arr[9] = {0, 0, 0, 90000, 0, 0, 5, 0, 0};
  float out[9];
  int st = 1;
  sys::ptsvcal(4, 3, arr, out, st);
  EXPECT_EQ(st, 0);
  EXPECT_FLOAT_EQ(out[0], 1);
  EXPECT_FLOAT_EQ(out[3], 90000);  // the array forms leave x = 90000
  EXPECT_FLOAT_EQ(out[6], 6);
  EXPECT_FLOAT_EQ(arr[0], 0);  // the input is copied, not changed
  // Input and output are the same array here, so the conversion must work in place: 6 goes back to
  // 5 by the file's inverse.
  sys::ptsdcal(4, 3, out, out, st);
  EXPECT_FLOAT_EQ(out[6], 5);
}

TEST_F(Frames, ThreeByThreeFormAndScaledFrames) {
  // A quarter turn about Z in the 3x3 form: lines give m[i], m[4+i], m[8+i].
  std::string file = zone_file("rot.trn", "0\n0 -1 0\n1 0 0\n0 0 1\n0 1 0\n-1 0 0\n0 0 1\n");
  sys::rep_define(3, "CAD");
  ASSERT_EQ(sys::rep_define(4, file), 0);
  float p[3] = {1, 0, 0};
  sys::rep_point_to_calcul(4, p);
  EXPECT_NEAR(p[0], 0, 1e-6);
  EXPECT_NEAR(p[1], 1, 1e-6);  // m[1] = 1: x goes to y
  float m[16];
  sys::rep_get_matrix(4, m);
  EXPECT_EQ(m[12], 0);
  EXPECT_EQ(m[15], 1);
  // Scaled: the slot's coordinates are s times the file's.
  ASSERT_EQ(sys::rep_define_scaled(5, 2.0, file), 0);
  float q[3] = {2, 0, 0};
  sys::rep_point_to_calcul(5, q);
  EXPECT_NEAR(q[1], 1, 1e-6);
  float back[3] = {0, 1, 0};
  sys::rep_point_from_calcul(5, back);
  EXPECT_NEAR(back[0], 2, 1e-6);
  EXPECT_EQ(sys::rep_define_scaled(6, 0.0, file), -1);
  EXPECT_EQ(sys::rep_define_scaled(6, -1.0, file), -1);
}

TEST_F(Frames, FixedFieldSlotChoice) {
  sys::rep_define(3, "CAD");
  int slot = 0, st = 5;
  std::string file = zone_file("t.mul", "1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n");
  // A slot of 0 asks for a free one, which is returned through the argument. The trailing blanks
  // imitate a fixed-length field and must not become part of the file name.
  sys::defrep(slot, file + "   ", st);
  EXPECT_EQ(slot, 4);
  EXPECT_EQ(st, 0);
  slot = 0;
  sys::defrep(slot, "CAO", st);
  EXPECT_EQ(slot, 5);
  // Slots 4 and 5 are taken, so these three calls get 6, 7 and 8. That fills the table, and the
  // next request fails.
  for (int i = 0; i < 3; ++i) {
    slot = 0;
    sys::defrepe(slot, 1.0f, "CAD", st);
  }
  EXPECT_EQ(slot, 8);
  slot = 0;
  st = 7;
  sys::defrep(slot, "CAD", st);
  EXPECT_EQ(st, -1);
  slot = 1;
  // The preset 7 is a value the call would have to overwrite, which shows that the status is not
  // written at all.
  st = 7;
  sys::defrep(slot, file, st);  // slot 1: nothing at all
  EXPECT_EQ(st, 7);
  EXPECT_EQ(sys::rep_name(1), "CAD");
}

TEST_F(Frames, MissingAndUnreadableFiles) {
  std::string bad = zone_file("bad.mul", "1\n1 0\n");
  // Run in a child so that its error output can be compared. The missing file fails silently; only
  // the truncated one, with two numbers where sixteen are due, prints a message.
  auto r = testkit::run_in_child([&] {
    std::printf("%d ", sys::rep_define(4, bad + "x"));
    std::printf("%d\n", sys::rep_define(4, bad));
  });
  EXPECT_EQ(r.out, "-1 -1\n");
  EXPECT_EQ(r.err, "read error " + bad + "\n");
}

TEST_F(Frames, MachineFrameFromTheZone) {
  float m[16], inv[16];
  translation(m, 0, 0, 100);
  translation(inv, 0, 0, -100);
  // The file must exist before slot 3 is defined, because that first refresh loads the machine
  // frame and falls back to the identity without it.
  zone_file("transfo.dat", frame_text(m, inv));
  sys::rep_define(3, "CAD");
  float p[3] = {0, 0, 0};
  EXPECT_EQ(sys::rep_point_to_calcul(2, p), 0);
  EXPECT_FLOAT_EQ(p[2], 100);
  EXPECT_EQ(sys::rep_define(6, "MACHINE"), 0);
  float q[3] = {0, 0, 0};
  sys::rep_point_to_calcul(6, q);
  EXPECT_FLOAT_EQ(q[2], 100);
}

class FileTypes : public Frames {};

TEST_F(FileTypes, PatternsNamesAndSettings) {
  std::string zone = platform::system_path(box.zone().string());
  std::string out;
  EXPECT_EQ(sys::file_type_name(out, 1012, "outil12", 128), 0);
  EXPECT_EQ(out, zone + "\\outil12.par");
  EXPECT_EQ(sys::file_type_extension(1020), "bas");
  // Type 7 has no entry of its own and gets the bare pattern, so the stem alone makes up the name
  // and the length limit still applies to it.
  EXPECT_EQ(sys::file_type_pattern(7), "*");
  EXPECT_EQ(sys::file_type_name(out, 1022, "", 128), 0);
  EXPECT_EQ(out, zone + "\\transfo.dat");
  // A stem that does not fit leaves the result empty.
  EXPECT_EQ(sys::file_type_name(out, 1012, std::string(200, 'x'), 128), sys::kNameTooLong);
  EXPECT_EQ(out, "");
  EXPECT_EQ(sys::file_type_name(out, 7, std::string(200, 'x'), 128), sys::kNameTooLong);
  box.write("home/config/names.cfg", "[KORVEN files names]\nTOOLPATH = $KVNZONE/paths/*.res\nPART =\n");
  ASSERT_EQ(sys::load_file_names("names.cfg", platform::system_path((box.home() / "config").string())), 0);
  EXPECT_EQ(sys::file_type_pattern(1010), "$KVNZONE/paths/*.res");
  EXPECT_EQ(sys::file_type_pattern(1020), "$KVNZONE/basepart.bas");  // an empty value keeps the default
  // TearDown does not release the loaded names, so the test does it here.
  sys::free_file_names();
}

TEST_F(FileTypes, ViewFilesByStem) {
  box.set_env("KVNDATA", "data");
  // SetUp has already applied the environment, so it is applied and reset again for KVNDATA to be
  // seen. Its relative value ends up under the zone.
  box.apply_env_here();
  sys::reset_environment_state();
  std::filesystem::create_directories(box.zone() / "data");
  // A view is 38 floats: two 4x4 matrices at 0 and 16, then six values from 32. Each of those six
  // holds its own index, so a shifted read would show in the last one.
  float data[38];
  sys::identity_matrix(data);
  sys::identity_matrix(data + 16);
  for (int i = 32; i < 38; ++i) data[i] = static_cast<float>(i);
  ASSERT_EQ(sys::write_view("top", data), 0);
  EXPECT_TRUE(box.exists("zone/data/top.trn"));
  float back[38];
  ASSERT_EQ(sys::read_view("top", back), 0);
  EXPECT_EQ(back[37], 37);
  EXPECT_EQ(sys::read_view("nothing", back), sys::kFileMissing);
}

}  // namespace
