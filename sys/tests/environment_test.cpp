/*
 * Checks how variables and paths are found: in the process environment first, then in sections
 * merged from environ.cfg files, which are loaded on first need. Tests write files into a sandbox,
 * set variables and reset the loaded state before they ask, because an earlier load would
 * otherwise still answer. The second fixture covers TMP, derived from the zone's number file or,
 * without one, from a counter shared between zones. Failures that end the process run in a child,
 * whose exit status and error text are compared.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/os_bridge.h"
#include "sys/environment.h"
#include "sys/expansion.h"
#include "sys/messages.h"
#include "tests/support/child_process.h"
#include "tests/support/zone_sandbox.h"

namespace {

namespace fs = std::filesystem;

class Environment : public ::testing::Test {
 protected:
  testkit::ZoneSandbox box;
  void SetUp() override {
    box.write("home/config/environ.cfg", "[var]\nORDER = home\n[path]\nENV =\n");
    apply();
  }
  void TearDown() override { sys::reset_environment_state(); }
  void apply() {
    box.apply_env_here();
    sys::reset_environment_state();
  }
  std::string sys_name(const fs::path& p) const { return platform::system_path(p.string()); }
  std::string var(const char* name) { return sys::get_variable(name).value_or("<none>"); }
  // An environment directory P under the sandbox whose file appends its name to ORDER.
  std::string env_dir(const std::string& name, const std::string& extra = "") {
    // The leading "+," appends to the value already there with a comma between, so home followed
    // by P reads "home,P" and ORDER records the sequence of merges.
    box.write(name + "/environ.cfg", "[var]\nORDER = +," + name + "\n" + extra);
    return sys_name(box.root() / name);
  }
};

TEST_F(Environment, ProcessEnvironmentFirstThenSectionVar) {
  box.write("home/config/environ.cfg",
            "[var]\nBOTH = file\nONLY = file  \n/if WINDOWS\nEARLY = seen\n/endif\n"
            "[path]\nENV =\nTXT = E:\\txt\n");
  // BOTH is also set in the file, so this value has to win over that one.
  box.set_env("BOTH", "process");
  apply();
  EXPECT_EQ(var("BOTH"), "process");
  EXPECT_EQ(var("ONLY"), "file");  // trailing blanks cut
  EXPECT_EQ(var("EARLY"), "<none>");  // nothing is found while the first file loads
  EXPECT_EQ(var("WINDOWS"), "1");
  EXPECT_EQ(var("PC"), "1");
  EXPECT_EQ(var(""), "<none>");
  EXPECT_EQ(sys::get_path("TXT").value_or("-"), "E:\\txt");
  // The path TXT is looked up in the process environment as TXTPATH, which outranks the [path]
  // entry.
  box.set_env("TXTPATH", "E:\\env");
  apply();
  EXPECT_EQ(sys::get_path("TXT").value_or("-"), "E:\\env");
  EXPECT_EQ(sys::get_path("").has_value(), false);

  EXPECT_EQ(var("ONLY"), "file");  // loads the store again after the reset
  std::string origin;
  EXPECT_EQ(sys::variable_origin(origin, "BOTH"), 0);
  EXPECT_EQ(origin, "from environment");
  EXPECT_EQ(sys::path_origin(origin, "TXT"), 0);
  EXPECT_EQ(origin, "from environment 'TXTPATH'");
  EXPECT_EQ(sys::variable_origin(origin, "ONLY"), 0);
  EXPECT_EQ(origin, "from '" + box.home().string() + "\\config\\environ.cfg' line 3");
  EXPECT_EQ(sys::variable_origin(origin, "WINDOWS"), 0);
  EXPECT_EQ(origin, "set by program");
  // TMP has a source of its own, KVNTMPDIR, which is still set in this fixture.
  EXPECT_EQ(sys::variable_origin(origin, "TMP"), 0);
  EXPECT_EQ(origin, "from environment variable KVNTMPDIR");
  EXPECT_EQ(sys::variable_origin(origin, "NOPE"), -1);
}

TEST_F(Environment, LaterFilesSeeWhatWasMerged) {
  // The same condition that fails in the first file holds in P, because WINDOWS can be looked up
  // by the time P is merged.
  std::string p = env_dir("P", "/if WINDOWS\n[var]\nLATE = windows\n/else\n[var]\nLATE = other\n/endif\n");
  box.write("home/config/environ.cfg", "[var]\nORDER = home\n[path]\nENV = " + p + "\n");
  apply();
  EXPECT_EQ(var("LATE"), "windows");
  EXPECT_EQ(var("ORDER"), "home,P");
}

TEST_F(Environment, LoadOrder) {
  std::string p = env_dir("P"), q = env_dir("Q"), s = env_dir("S");
  // R's file adds S to ENV, so the second expansion of ?ENV sees it.
  std::string r = env_dir("R", "[path]\nENV = +;" + s + "\n");
  std::string home_dir = sys_name(box.home() / "config");
  // After the first file, the last directory of ENV is merged, ENV is expanded again, and the rest
  // follow from right to left, so the leftmost has the final say. For "P Q,R" this gives home,
  // then R, whose file adds S to ENV, then S, Q and P. Semicolon, blank and comma all separate
  // directories.
  struct Case {
    std::string env, order;
  } cases[] = {
      {"", "home"},
      {p + ";" + q, "home,Q,P"},
      {p + " " + q + "," + r, "home,R,S,Q,P"},
      // The first file's own directory, in any separator form, is never merged again.
      {home_dir + ";" + p, "home,P"},
      {p + ";" + home_dir + "//", "home,P"},
      {home_dir, "home"},
      // The second file is merged once, even when listed twice.
      {q + ";" + p + ";" + q, "home,Q,P"},
      // A directory without an environment file is skipped.
      {p + ";" + sys_name(box.root() / "none"), "home,P"},
  };
  for (const Case& c : cases) {
    box.write("home/config/environ.cfg", "[var]\nORDER = home\n[path]\nENV = " + c.env + "\n");
    // ENV is read while the store loads, so without a reset the next case would still see the
    // previous order.
    sys::reset_environment_state();
    EXPECT_EQ(var("ORDER"), c.order) << c.env;
  }
}

TEST_F(Environment, FatalTexts) {
  struct Case {
    const char* name;
    std::string config;  // "-" for no first file
    bool unset_home;
    std::string err;
  };
  std::string f1 = box.home().string() + "\\config\\environ.cfg";
  const Case cases[] = {
      {"no home", "", true, "The environment variable 'KVNHOME' is not defined\n\n"},
      {"no first file", "-", false, "Error loading '" + f1 + "'\n\n"},
      {"no ENV", "[var]\n", false, "Undefined path : '?ENV'\nError loading 'environ.cfg' files\n\n"},
  };
  for (const Case& c : cases) {
    if (c.config == "-")
      fs::remove(box.home() / "config" / "environ.cfg");
    else
      box.write("home/config/environ.cfg", c.config);
    auto r = testkit::run_in_child([&] {
      if (c.unset_home) ::unsetenv("KVNHOME");
      sys::reset_environment_state();
      // The name is defined nowhere, so the lookup has to load the store, and it is the load that
      // ends the process.
      sys::get_variable("ANYTHING");
    });
    EXPECT_EQ(r.status, 255) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
  }
}

TEST_F(Environment, VariablesOneByOne) {
  box.write("home/config/environ.cfg", "[var]\nA = 1\n B=2 \nnot a setting\nC = 3\n[path]\nENV =\n");
  apply();
  std::vector<std::string> seen;
  // The vector travels through the user pointer, so the lambda captures nothing. Returning 0 lets
  // the walk go on.
  auto collect = [](const char* k, const char* v, void* user) {
    static_cast<std::vector<std::string>*>(user)->push_back(std::string(k) + "=" + v);
    return 0;
  };
  EXPECT_EQ(sys::for_each_variable(collect, &seen), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"A=1", "B=2"}));  // stops at the entry without '='
  // A nonzero result of the callback must come back as the result of the walk.
  auto stop = [](const char*, const char*, void*) { return 7; };
  EXPECT_EQ(sys::for_each_variable(stop, nullptr), 7);

  std::string key, value;
  EXPECT_EQ(sys::split_setting("  K \t=  v w \r", key, value), 0);
  EXPECT_EQ(key, "K");
  EXPECT_EQ(value, "v w");
  EXPECT_EQ(sys::split_setting("nothing", key, value), -1);
  // A failed split has to clear both outputs; otherwise "K" and "v w" from the call before would
  // remain.
  EXPECT_EQ(key + value, "");
}

TEST_F(Environment, OptionalStores) {
  std::string p = env_dir("P", "[files]\nK = from P\n"), q = env_dir("Q", "[files]\nK = from Q\n");
  EXPECT_EQ(sys::load_file_names("environ.cfg", p + ";" + q), 0);
  EXPECT_EQ(sys::file_name_setting("files", "K").value_or("-"), "from P");  // the first in the list is merged last
  sys::free_file_names();
  EXPECT_EQ(sys::file_name_setting("files", "K").has_value(), false);

  box.write("txt/table.msg", "[msgs]\nfirst line\nKEY = v\n");
  // The first directory does not exist, so finding the table shows that the search goes on to the
  // second.
  box.set_env("TXTPATH", sys_name(box.root() / "nothing") + ";" + sys_name(box.root() / "txt"));
  apply();
  EXPECT_EQ(sys::load_message_table("table.msg", "?TXT"), 0);
  EXPECT_STREQ(sys::message_table_text("msgs", 0), "first line");
  EXPECT_EQ(sys::message_table_parameter("msgs", "KEY").value_or("-"), "v");
  EXPECT_EQ(sys::load_message_table("missing.msg", "?TXT"), -1);
  EXPECT_EQ(sys::load_message_table(std::string(380, 'x'), "dir"), -1);
  sys::free_message_table();
  // After the free a lookup answers null and does not load the table again.
  EXPECT_EQ(sys::message_table_text("msgs", 0), nullptr);
}

// ---- The temporary directory ----

class TemporaryDirectory : public Environment {
 protected:
  void SetUp() override {
    // The base SetUp has already exported the variables, so apply runs once more after the changes
    // below. KVNTMPDIR has to go because it would answer TMP directly, without a zone number.
    Environment::SetUp();
    box.unset_env("KVNTMPDIR");
    box.set_env("KVNTMP", (box.root() / "tmproot").string());
    box.set_env("KVNCONF", (box.root() / "conf").string());
    // Only conf is made here; tmproot is left out so that the tests can see whether the lookup
    // creates it.
    fs::create_directories(box.root() / "conf");
    apply();
  }
  std::string expected_tmp(const std::string& z) const { return sys_name(box.root() / "tmproot" / z); }
};

TEST_F(TemporaryDirectory, FromKvntmpdir) {
  box.set_env("KVNTMPDIR", box.tmp().string());
  apply();
  EXPECT_EQ(var("TMP"), box.tmp().string());
  // With KVNTMPDIR set, the zone must not be given a number.
  EXPECT_FALSE(box.exists("zone/workzone.num"));
}

TEST_F(TemporaryDirectory, FromTheZoneNumberFile) {
  box.write("zone/workzone.num", "0000002a\r\n");
  // Present only to show that it stays at 5: a zone that has its own number does not draw another.
  box.write("conf/workzone.num", "00000005\n");
  EXPECT_EQ(var("TMP"), expected_tmp("0000002a"));
  EXPECT_TRUE(fs::is_directory(box.root() / "tmproot" / "0000002a"));
  EXPECT_EQ(box.read("conf/workzone.num"), "00000005\n");
  // The cached name is answered from then on, and its directory made again when missing.
  fs::remove_all(box.root() / "tmproot");
  // If the number file were read again, the name would end in 0000002b.
  box.write("zone/workzone.num", "0000002b\n");
  std::string s = "$TMP/outil.par";
  EXPECT_EQ(sys::expnam_c(s, 256), 0);
  EXPECT_EQ(s, expected_tmp("0000002a") + "\\outil.par");
  EXPECT_TRUE(fs::is_directory(box.root() / "tmproot" / "0000002a"));
}

TEST_F(TemporaryDirectory, FromTheMasterCounter) {
  // The counter is hexadecimal in either case and is raised by one before use: 1f gives 20. Text
  // that is not hexadecimal counts as 0 and gives 1, and ffffffff wraps to 0.
  struct Case {
    std::string counter, zone;
  } cases[] = {
      {"0000001f\n", "00000020"},
      {"0000001F\r\n", "00000020"},
      {"not hex\n", "00000001"},
      {"ffffffff\n", "00000000"},
  };
  for (const Case& c : cases) {
    box.write("conf/workzone.num", c.counter);
    // The number drawn in the previous case would otherwise be used again and the counter left
    // alone.
    fs::remove(box.zone() / "workzone.num");
    sys::reset_environment_state();
    EXPECT_EQ(var("TMP"), expected_tmp(c.zone)) << c.counter;
    // Ten bytes are eight digits and CR LF; what may follow them in the counter file is not
    // compared.
    EXPECT_EQ(box.read("conf/workzone.num").substr(0, 10), c.zone + "\r\n");
    EXPECT_EQ(box.read("zone/workzone.num"), c.zone + "\r\n");
    EXPECT_TRUE(fs::is_directory(box.root() / "tmproot" / c.zone));
    EXPECT_FALSE(box.exists("conf/workzone.lck"));
  }
}

TEST_F(TemporaryDirectory, CounterBesideKvnhomeWithoutKvnconf) {
  box.unset_env("KVNCONF");
  box.write("home/client/kvnconf/workzone.num", "00000009\n");
  apply();
  // Run in a child to catch the error output: the missing KVNCONF is reported, yet the lookup
  // succeeds with the counter under KVNHOME. Hexadecimal 9 plus 1 gives a.
  auto r = testkit::run_in_child([&] { std::printf("%s", sys::get_variable("TMP").value_or("-").c_str()); });
  EXPECT_EQ(r.out, expected_tmp("0000000a"));
  EXPECT_EQ(r.err, "Undefined variable : '$KVNCONF'\n");
  EXPECT_EQ(box.read("home/client/kvnconf/workzone.num"), "0000000a\r\n");
}

TEST_F(TemporaryDirectory, RefusesZoneNumbersThatAreNotHexadecimal) {
  // The number becomes a directory name below KVNTMP, so path parts, names that could be expanded,
  // nine digits, an empty line, an inner blank and a 0x prefix must each stop the process before a
  // directory is made.
  const std::string bad[] = {"../../escape", "$KVNHOME", "?ENV", "123456789", "", "12 34", "0x1f", "1f/..", "g"};
  const std::string file = sys_name(box.zone()) + "\\workzone.num";
  for (const std::string& z : bad) {
    box.write("zone/workzone.num", z + "\n");
    auto r = testkit::run_in_child([] { sys::get_variable("TMP"); });
    EXPECT_EQ(r.status, 255) << z;
    EXPECT_EQ(r.err, "Error reading file '" + file + "'\n\n") << z;
  }
  EXPECT_FALSE(fs::exists(box.root() / "tmproot"));
  EXPECT_FALSE(fs::exists(box.root() / "escape"));
}

TEST_F(TemporaryDirectory, FatalTexts) {
  const std::string counter = sys_name(box.root() / "conf") + "\\workzone.num";
  struct Case {
    const char* name;
    std::string unset;
    std::string err;
  } cases[] = {
      {"no zone", "KVNZONE", "Undefined variable : '$KVNZONE'\nKVNZONE is not defined\n\n"},
      {"no counter", "", "Error reading '" + counter + "' file\n\n"},
      {"no KVNTMP", "KVNTMP", "Undefined variable : '$KVNTMP'\nKVNTMP is not defined\n\n"},
  };
  for (const Case& c : cases) {
    // With a number in the zone the counter is not needed, so this run gets as far as KVNTMP. The
    // case before it relies on that file being absent.
    if (std::string(c.name) == "no KVNTMP") box.write("zone/workzone.num", "00000001\n");
    auto r = testkit::run_in_child([&] {
      // Unset in the child only, so the next case starts with the full set of variables.
      if (!c.unset.empty()) ::unsetenv(c.unset.c_str());
      sys::get_variable("TMP");
    });
    EXPECT_EQ(r.status, 255) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
  }
  EXPECT_FALSE(box.exists("conf/workzone.lck"));  // the counter's lock is released before the stop
  // A counter folder that does not exist: the counter cannot be read, whatever its lock does.
  fs::remove(box.zone() / "workzone.num");
  box.set_env("KVNCONF", (box.root() / "noconf").string());
  box.apply_env_here();
  auto missing = testkit::run_in_child([] { sys::get_variable("TMP"); });
  EXPECT_EQ(missing.status, 255);
  EXPECT_EQ(missing.err, "Error reading '" + sys_name(box.root() / "noconf") + "\\workzone.num' file\n\n");
  // A temporary directory that cannot be made.
  box.write("tmproot", "a file in the way");
  box.write("zone/workzone.num", "00000001\n");
  auto r = testkit::run_in_child([] { sys::get_variable("TMP"); });
  EXPECT_EQ(r.err, "Could not create temporary directory '" + expected_tmp("00000001") + "'\n");
  // An empty number file.
  box.write("zone/workzone.num", "");
  r = testkit::run_in_child([] { sys::get_variable("TMP"); });
  EXPECT_EQ(r.err, "Error reading file '" + sys_name(box.zone()) + "\\workzone.num'\n\n");
}

TEST_F(TemporaryDirectory, TmpThatNamesItselfIsUndefined) {
  // Deriving TMP expands KVNTMP, which asks for TMP again. The inner lookup has to come back
  // undefined instead of recursing, and KVNTMP then counts as not defined.
  box.set_env("KVNTMP", "$TMP/x");
  box.write("zone/workzone.num", "00000001\n");
  apply();
  auto r = testkit::run_in_child([] { sys::get_variable("TMP"); });
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "Undefined variable : '$TMP'\nKVNTMP is not defined\n\n");
}

// Starts n processes at once that each derive TMP for the zone zones[i].
void derive_in_parallel(const std::vector<std::string>& zones) {
  std::vector<pid_t> children;
  for (const std::string& z : zones) {
    // The child inherits the parent's state, in which TMP has not been derived yet, so each child
    // has to derive it for itself.
    pid_t pid = ::fork();
    if (pid == 0) {
      ::setenv("KVNZONE", z.c_str(), 1);
      // The child has to leave through _exit afterwards: returning would let it run on through the
      // remaining tests.
      sys::get_variable("TMP");
      ::_exit(0);
    }
    children.push_back(pid);
  }
  // Waiting starts only after the last fork; waiting inside the first loop would run the children
  // one after another.
  for (pid_t pid : children) {
    int st = 0;
    ::waitpid(pid, &st, 0);
    // A fatal stop in a child would show here as status 255.
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  }
}

TEST_F(TemporaryDirectory, ConcurrentZonesDrawDistinctNumbers) {
  // Eight zones without numbers draw from this one counter, so it has to end at 8.
  box.write("conf/workzone.num", "00000000\n");
  std::vector<std::string> zones;
  for (int i = 0; i < 8; ++i) {
    fs::create_directories(box.root() / ("z" + std::to_string(i)));
    zones.push_back((box.root() / ("z" + std::to_string(i))).string());
  }
  derive_in_parallel(zones);
  std::set<std::string> numbers;
  for (int i = 0; i < 8; ++i) numbers.insert(box.read("z" + std::to_string(i) + "/workzone.num"));
  // Two zones that read the same counter value would write the same number and shrink the set.
  EXPECT_EQ(numbers.size(), 8u);
  EXPECT_EQ(box.read("conf/workzone.num"), "00000008\r\n");
}

TEST_F(TemporaryDirectory, ConcurrentRunsInOneZoneAgree) {
  box.write("conf/workzone.num", "00000000\n");
  // Six processes share one zone without a number: one draws 1 and the others have to take it
  // over, so the counter moves a single step.
  derive_in_parallel(std::vector<std::string>(6, box.zone().string()));
  EXPECT_EQ(box.read("zone/workzone.num"), "00000001\r\n");
  EXPECT_EQ(box.read("conf/workzone.num"), "00000001\r\n");
  // No lock or other helper file may stay behind in the zone.
  for (const auto& e : fs::directory_iterator(box.zone())) EXPECT_EQ(e.path().filename(), "workzone.num");
}

}  // namespace
