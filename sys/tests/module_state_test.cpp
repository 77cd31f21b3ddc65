// The fixture kit's one call forgets the state of every module of the system library and the
// platform; in this program, which links neither the CAM library nor a program's, their
// resets are skipped.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/os_bridge.h"
#include "platform/unit_io.h"
#include "sys/directories.h"
#include "sys/environment.h"
#include "sys/frames.h"
#include "sys/lock_files.h"
#include "sys/messages.h"
#include "sys/record_files.h"
#include "sys/reports.h"
#include "sys/run_marker.h"
#include "sys/settings.h"
#include "sys/status_codes.h"
#include "sys/stream_table.h"
#include "sys/toolpath_info.h"
#include "sys/zone_store.h"
#include "tests/support/module_state.h"
#include "tests/support/zone_sandbox.h"

namespace {

// The sandbox is a member, so it outlives TearDown: the final reset can close files and drop locks
// while the directory is still there.
class ModuleState : public ::testing::Test {
 protected:
  testkit::ZoneSandbox box;
  void SetUp() override {
    box.write(box.home() / "config" / "environ.cfg", "[var]\n[path]\nENV =\n");
    box.apply_env_here();
    // Comes after the configuration and the variables are in place, so whatever is read from now
    // on comes from the sandbox.
    testkit::reset_all_modules();
  }
  void TearDown() override { testkit::reset_all_modules(); }
  std::string name(const char* f) { return platform::system_path((box.zone() / f).string()); }
};

TEST_F(ModuleState, EveryModuleIsBackToItsStart) {
  struct Case {
    const char* what;
    std::function<void()> change;
    // A probe may itself change what it asks about: parameter_mode(1) sets the mode it reports on,
    // and fcclos closes the stream it tests.
    std::function<bool()> at_start;
  };
  // Shared by the stream and directory cases. Each stores its handle here in change, and its own
  // probe uses it before the next case overwrites it.
  int handle = -1;
  const Case cases[] = {
      {"settings", [] { sys::set_high_bytes_blank(false); }, [] { return sys::high_bytes_blank(); }},
      {"reports", [] { sys::set_trace(1); }, [] { return !sys::trace_on(); }},
      {"messages", [] { sys::parameter_mode(0); }, [] { return sys::parameter_mode(1) == 1; }},
      {"locks", [] { sys::lock_verbose(1); }, [] { return sys::lock_verbose(0) == 0; }},
      {"run marker", [] { std::memcpy(sys::kvnsccs().data(), "prog", 4); },
       [] { return sys::kvnsccs()[0] == '\0'; }},
      {"frames", [] { ASSERT_EQ(sys::rep_define(4, "CAD"), 0); },
       [] { return sys::rep_name(4).empty(); }},
      {"record files", [this] {
         int unit = 0, st = 1;
         sys::fbopens(unit, name("r.inf"), 2, st);
         ASSERT_EQ(st, 0);
       },
       [] { return sys::fb_open_count() == 0; }},
      {"unit I/O", [this] { ASSERT_EQ(platform::open_unit(20, name("u.txt")), 0); },
       [] { return !platform::inquire_unit(20).connected; }},
      {"streams", [this, &handle] {
         // Starts at a value other than success, so an open that left the status alone would not
         // pass the check.
         int st = 1;
         sys::fcopen(handle, name("s.txt"), 2, st);
         ASSERT_EQ(st, 0);
       },
       [&handle] {
         int st = 0;
         sys::fcclos(handle, st);
         return st == sys::kNotOpen;
       }},
      {"directory listings", [this, &handle] {
         int st = 1;
         sys::dirlst(handle, name("*"), st);
         ASSERT_EQ(st, 0);
       },
       [&handle] {
         int count = 0, st = 0;
         sys::dircnt(handle, count, st);
         return st == sys::kNotOpen;
       }},
      {"environment", [] { sys::get_variable("NOTHING"); },
       [] { return sys::environment_store() == nullptr; }},
      {"zone store", [] {
         // Beginning the zone store also involves the file zone.lck, so the probe wants that file
         // gone as well as the flag cleared.
         int st = 1;
         sys::memzone_begin(st);
         ASSERT_EQ(st, 0);
       },
       [this] { return !sys::memzone_active() && !box.exists(box.zone() / "zone.lck"); }},
      {"toolpath files", [] { sys::set_zone_dir("elsewhere"); },
       [] { return !sys::zone_dir_is_set(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    // An ASSERT inside a lambda leaves just the lambda, so the test has to ask here whether to go
    // on.
    ASSERT_FALSE(HasFatalFailure());
    // Shows that the change can be seen at all; without this, a probe that is true in any state
    // would pass.
    EXPECT_FALSE(c.at_start());
    // The probe above may have undone the change, so it is made again; otherwise the reset could
    // find nothing to do and the last check would prove nothing.
    c.change();
    testkit::reset_all_modules();
    EXPECT_TRUE(c.at_start());
  }
}

}  // namespace
