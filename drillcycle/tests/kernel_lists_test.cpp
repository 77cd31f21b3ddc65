// The working lists of a drop (windows over the intervals and contacts, the active lists) and
// the kernel's limits, each of which stops the run with its console line, its two log lines
// and error report 100.
#include "drillcycle/kernel_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "drillcycle/height_profile.h"
#include "drillcycle/kernel_tables.h"
#include "drillcycle/tests/kernel_test_support.h"

namespace {

using namespace drillcycle;
using kerneltest::KernelTest;

TEST_F(KernelTest, IntervalWindowsFollowThePosition) {
  start_drop_lists(0);
  // Intervals given in either direction; each is turned so that va <= vb.
  add_interval({5, 1, 3, 2, 0});      // 3..5
  add_interval({-10, 0, -4, 0, 0});   // ends before v - 2 at v = 0
  add_interval({41, 0, 45, 0, 0});    // starts by v + 42
  add_interval({42.5f, 0, 50, 0, 0}); // starts after it
  add_interval({-1.5f, 0, 0.2f, 0, 0});
  intorder();
  EXPECT_EQ(interval(1).va, 3);
  EXPECT_EQ(interval(1).zb, 1);
  float end = 0;
  int window = 0;
  intwin(0, 40, end, window);
  EXPECT_FLOAT_EQ(end, 40.02f);
  EXPECT_EQ(window, 3);
  EXPECT_EQ(interval_count(), 4);  // the one far before is gone for the rest of the drop
  // Active at v = 0.5 with the step 0.5: those that meet [v - 1.1, v + h + 0.1].
  float active_end = 0;
  intact(0.5f, 0.5f, window, active_end);
  EXPECT_FLOAT_EQ(active_end, 1.02f);
  ASSERT_EQ(active_intervals().size(), 1u);
  EXPECT_EQ(interval(active_intervals()[0]).va, -1.5f);
  // Further on the one that ended leaves the window.
  intact(3.2f, 0.5f, window, active_end);
  EXPECT_EQ(window, 2);
  ASSERT_EQ(active_intervals().size(), 1u);
  EXPECT_EQ(interval(active_intervals()[0]).va, 3);
}

TEST_F(KernelTest, ContactWindowsByDecreasingReach) {
  open_kernel_scratch();
  set_kernel_memory_parts({kPatchesInMemory, kStripsInMemory, 2});
  start_drop_lists(0);
  // Contacts 3 and more go to cer.tmp.
  add_contact({0, 1, 0.5f, 0, 0});      // z + w 1.5
  add_contact({0.2f, 3, 1, 0, 0});      // 4
  add_contact({-9, 10, 1, 0, 10});      // far before: leaves the table at v = 0, r = 2
  add_contact({0.4f, 2, 0.25f, 0, 10}); // 2.25
  add_contact({30, 5, 1, 0, 0});        // in the window, not active
  add_contact({17.5f, 0, 0.2f, 0, 0});  // reaches to 17.7: still active at v = 20, r = 2
  add_contact({60, 5, 1, 0, 0});        // beyond the window
  float end = 0;
  int window = 0;
  conwin(2, 0, 40, end, window);
  EXPECT_EQ(contact_count(), 6);
  EXPECT_EQ(window, 5);
  float active_end = 0;
  conact(2, 0, 0.5f, window, active_end);
  std::vector<float> reach;
  for (const Contact& c : active_contact_values()) reach.push_back(c.z + c.w);
  EXPECT_EQ(reach, (std::vector<float>{4, 2.25f, 1.5f}));
  // The values come back through the scratch file as they went in.
  EXPECT_EQ(active_contact_values()[1].tag, 10);
  EXPECT_EQ(active_contact_values()[1].v, 0.4f);
  // Past the first contacts, those whose reach ends before v - 1.1 - r leave the window.
  conact(2, 20, 0.5f, window, active_end);
  EXPECT_EQ(window, 2);
  ASSERT_EQ(active_contact_values().size(), 1u);
  EXPECT_EQ(active_contact_values()[0].v, 17.5f);
}

TEST_F(KernelTest, SimplifiedProfilesKeepTheirShape) {
  // A straight run collapses to its ends; a corner and an undefined point stay.
  std::vector<ProfilePoint> p;
  for (int i = 0; i <= 10; ++i) p.push_back({0.1f * i, 1.0f, 0});
  for (int i = 1; i <= 10; ++i) p.push_back({1.0f + 0.1f * i, 1.0f + 0.1f * i, 0});
  p.push_back({2.1f, 99999, 0});
  p.push_back({2.2f, 2.2f, 0});
  profsimp(p, 0.001f, 2.0f);
  std::vector<float> v;
  for (const auto& q : p) v.push_back(q.v);
  ASSERT_EQ(v.size(), 5u);
  EXPECT_FLOAT_EQ(v[0], 0);
  EXPECT_FLOAT_EQ(v[1], 1.0f);
  EXPECT_FLOAT_EQ(v[2], 2.0f);
  EXPECT_FLOAT_EQ(v[3], 2.1f);
  EXPECT_FLOAT_EQ(v[4], 2.2f);
}

// The outputs of a kernel limit: what it printed, the error log, the run marker.
struct Stopped {
  std::string console, log;
  bool marker = false;
};

class KernelLimits : public KernelTest {
 protected:
  void SetUp() override {
    box.set_env("KVN_FIXED_CLOCK", "2000-03-07 14:05:09");
    KernelTest::SetUp();
  }
  Stopped stop(const std::function<void()>& overflow) {
    const std::string out = (box.root() / "console.txt").string();
    EXPECT_EXIT(KERNEL_STOPS(overflow(), out), ::testing::ExitedWithCode(0), "");
    Stopped s;
    s.console = box.read(box.root() / "console.txt");
    s.log = box.read(box.tmp() / "kvnerror.prg");
    s.marker = box.exists(box.tmp() / "erreur.tmp");
    return s;
  }
};

const std::string kStamp = " 7/ 3/2000 - 14: 5: 9\r\n";
const std::string kTail = "                  to many points call your support";

TEST_F(KernelLimits, Reports) {
  struct Case {
    const char* what;
    std::function<void()> overflow;
    std::string console;  // the first line
    std::string log;      // up to the program line
  } cases[] = {
      {"the 60001st active interval",
       [] {
         start_drop_lists(0);
         for (int i = 0; i < kActiveIntervalLimit + 1; ++i) add_interval({-1, 0, 1, 0, 0});
         float end = 0;
         int window = 0;
         intwin(0, 40, end, window);
         intact(0, 0.5f, window, end);
       },
       " chr\n",
       "  nu     60001" + kTail + "\r\n try to reduce the radius\r\n" + kStamp + " Error number  100 : lpoint\r\n"},
      {"the 300001st contact of the window",
       [] {
         open_kernel_scratch();
         start_drop_lists(0);
         for (int i = 0; i < kContactWindowLimit + 1; ++i) add_contact({0, 0, 1, 0, 0});
         float end = 0;
         int window = 0;
         conwin(1, 0, 40, end, window);
       },
       " chr\n",
       "  ncerm    300001" + kTail + "\r\n try to reduce the radius\r\n" + kStamp + " Error number  100 : ncerm\r\n"},
      {"the 20001st point of a profile",
       [] {
         std::vector<ProfilePoint> p(kProfilePointLimit + 1);
         profend(p, 0.01f, 1.0f);
       },
       // List-directed: the items side by side, numbers apart from numbers by one blank.
       " ngt20001to many points call your support\n",
       " ngt to many points call your support\r\n try to reduce the window\r\n" + kStamp +
           " Error number  100 : sortie\r\n"},
      {"the 300000th section interval, before it is stored",
       [] {
         start_drop_lists(12.5f);
         for (int i = 0; i < kSectionIntervalLimit; ++i) add_interval({0, 0, 1, 0, 0});
       },
       " lrdim300000 300000to many points call your support12.5\n",
       " lrdim to many points call your support\r\n try to limit the window\r\n" + kStamp +
           " Error number  100 : lr\r\n"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(box.tmp() / "kvnerror.prg");
    std::filesystem::remove(box.tmp() / "erreur.tmp");
    const Stopped s = stop(c.overflow);
    EXPECT_EQ(s.console.substr(0, s.console.find('\n') + 1), c.console) << c.what;
    EXPECT_EQ(s.log.substr(0, c.log.size()), c.log) << c.what;
    EXPECT_NE(s.log.find(" in program : "), std::string::npos) << c.what;
    EXPECT_TRUE(s.marker) << c.what;
  }
}

}  // namespace

namespace {

TEST_F(KernelLimits, AScratchFileThatCannotBeOpenedStopsTheRunWhenAnElementNeedsIt) {
  // tec.tmp is a directory: the set-up goes on while the elements fit the memory part, and the
  // first one beyond it stops the run.
  std::filesystem::create_directories(box.tmp() / "tec.tmp");
  testkit::add_face_entity(part, testkit::FaceBlocks().grid(21, 21, testkit::plane_grid(0, 0, 0.5f, 21, 21, 0, 0, 0)));
  const Stopped s = stop([this] {
    set_kernel_memory_parts({2, kStripsInMemory, kContactsInMemory});
    set_up();
  });
  EXPECT_NE(s.log.find(" Error number  -21 : Cannot open the scratch file "), std::string::npos) << s.log;
  EXPECT_NE(s.log.find("tec.tmp"), std::string::npos) << s.log;
  EXPECT_TRUE(s.marker);
}

}  // namespace
