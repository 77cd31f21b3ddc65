// toolallowance as the driving application runs it: $TMP/surep.tmp and $TMP/outil.par in the
// sandbox's temporary directory, the program started with no arguments.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/cam_fixtures.h"
#include "tests/support/child_process.h"
#include "tests/support/zone_sandbox.h"

namespace {

namespace fs = std::filesystem;

bool is_text(int p) { return testkit::ParameterFile::is_text(p); }

// A name as the library shows it: '\\' separators.
std::string system_name(const fs::path& p) {
  std::string s = p.string();
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

// The parameter file the program writes: 140 lines, values in F14.5, texts after " :", lines
// labelled from the label file except those of parameters 108 to 113; parameter 44 reads 3.
std::string expected_file(const std::map<int, float>& values, const std::map<int, std::string>& labels = {}) {
  std::string out;
  char buf[200];
  for (int i = 1; i <= 140; ++i) {
    if (is_text(i)) {
      std::snprintf(buf, sizeof buf, "%3d :", i);
    } else {
      auto v = values.find(i);
      const double value = i == 44 ? 3.0 : v != values.end() ? v->second : 0.0;
      std::snprintf(buf, sizeof buf, "%14.5f   : %3d", value, i);
      auto l = labels.find(i);
      // The number, three blanks, the colon, a blank and the parameter number take 14 + 3 + 1 + 1
      // + 3 = 22 characters, so the label is appended at offset 22, over the terminating null.
      if (l != labels.end() && !(i >= 108 && i <= 113)) std::snprintf(buf + 22, sizeof buf - 22, " %s", l->second.c_str());
    }
    out += buf;
    out += "\r\n";
  }
  return out;
}

class ToolAllowance : public ::testing::Test {
 protected:
  testkit::ZoneSandbox box;
  fs::path par() const { return box.tmp() / "outil.par"; }
  fs::path surep() const { return box.tmp() / "surep.tmp"; }
  void SetUp() override {
    testkit::write_minimal_environment(box);
    box.set_env("KVNUNITS", "mm");
    box.set_env("KVNLANG", "en");
    box.set_env("TXTPATH", (box.home() / "txt").string());  // no label file there
  }
  testkit::ChildResult run() const { return box.run("toolallowance"); }
};

struct RadiusCase {
  const char* what;
  float corner, radius, allowance;
  float corner_after, radius_after;
};

TEST_F(ToolAllowance, TakesTheAllowanceOffTheRadiusOnce) {
  const std::vector<RadiusCase> cases = {
      {"off the radius", 1.0f, 5.0f, 0.5f, 1.0f, 4.5f},
      {"off the corner radius of a tool without a radius", 3.0f, 0.0f, 0.5f, 2.5f, 0.0f},
      {"a negative zero radius counts as zero", 3.0f, -0.0f, 0.5f, 2.5f, -0.0f},
      {"a negative allowance enlarges the tool", 1.0f, 5.0f, -0.25f, 1.0f, 5.25f},
      {"the result is not bounded", 1.0f, 0.25f, 1.0f, 1.0f, -0.75f},
  };
  for (const auto& c : cases) {
    // Parameter 44 goes in as 1 and is expected back as 3, so the rewrite is visible even in a
    // parameter the allowance does not touch. Parameters 2 and 8 must come back as they were.
    testkit::ParameterFile().set(2, 12).set(3, c.corner).set(4, c.radius).set(8, 2).set(44, 1).write(par());
    box.write(surep(), std::to_string(c.allowance) + "\r\n");
    auto r = run();
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.out + r.err, "") << c.what;
    // The comparison is on text, so the sign of a zero counts: the case with radius -0.0 must give
    // -0.00000 for parameter 4, while its corner radius goes from 3.0 to 2.5.
    EXPECT_EQ(box.read(par()), expected_file({{2, 12}, {3, c.corner_after}, {4, c.radius_after}, {8, 2}})) << c.what;
    EXPECT_FALSE(box.exists(surep())) << c.what;
    // Without an allowance file the second run changes nothing.
    const std::string once = box.read(par());
    r = run();
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(box.read(par()), once) << c.what;
    // One entry means that outil.par is alone in the directory: neither the allowance file nor a
    // file used while writing is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(box.tmp()), fs::directory_iterator()), 1) << c.what;
  }
}

TEST_F(ToolAllowance, WorksInTheZonesUnitsAndKeepsItsOwnLabels) {
  // Unit scale 2 and gap 0.5: the allowance is in working units, so 1.0 takes 0.5 off the
  // file's radius; parameter 10 goes through the gap and back; parameters 108 to 111 are plain
  // numbers here, neither scaled nor labelled, and 112, 113 lose their labels.
  testkit::write_zone_units(box, 2.0f, 0.5f);
  // Label lines of parameters 4, 10, 107, 108 and 113; the others are blank.
  std::vector<std::string> lines(400, testkit::label_line(""));
  for (int line : {199, 84, 377, 378, 383}) lines[line - 1] = testkit::label_line("Label " + std::to_string(line));
  testkit::write_text_file(box, "texte", lines);
  const std::map<int, std::string> labels = {{4, "Label 199"}, {10, "Label 84"}, {107, "Label 377"}};
  testkit::ParameterFile().set(4, 5.0f).set(10, 1.0f).set(107, 7.0f).set(108, 3.0f).set(113, 4.0f).write(par());
  box.write(surep(), "1.0\r\n");
  const auto r = run();
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string got = box.read(par());
  const std::string want = expected_file({{4, 4.5f}, {10, 1.0f}, {107, 7.0f}, {108, 3.0f}, {113, 4.0f}}, labels);
  EXPECT_EQ(got, want);
}

TEST_F(ToolAllowance, LastLineWithoutLineEndIsRead) {
  std::string bytes = testkit::ParameterFile().set(4, 5.0f).set_text(140, "last text").bytes();
  bytes.resize(bytes.size() - 2);
  box.write(par(), bytes);
  box.write(surep(), "0.5");
  const auto r = run();
  EXPECT_EQ(r.status, 0) << r.err;
  std::string want = expected_file({{4, 4.5f}});
  // expected_file leaves text parameters empty, so the text is put in by hand. The search runs
  // from the end because the wanted line is the last one.
  want.replace(want.rfind("140 :"), 5, "140 :last text");
  EXPECT_EQ(box.read(par()), want);
  EXPECT_FALSE(box.exists(surep()));
}

struct ReadFailure {
  const char* what;
  std::optional<std::string> par;  // none: no parameter file
  std::string reason;
};

TEST_F(ToolAllowance, UnreadableParameterFileChangesNothing) {
  std::string long_line = testkit::ParameterFile().set(4, 5.0f).bytes();
  // 120 blanks and an x push the first line over the limit of 100 whatever its own length.
  long_line.insert(long_line.find("\r\n"), std::string(120, ' ') + "x");
  // The bad value sits in parameter 60, after the radius, and still stops the run; the truncated
  // file has three good lines, one short of parameter 4.
  const std::vector<ReadFailure> cases = {
      {"no parameter file", std::nullopt, "the file cannot be opened"},
      {"a value that is no number", testkit::ParameterFile().set(4, 5.0f).set_line(60, "  five").bytes(),
       "a value is not a number"},
      {"a line longer than 100 characters", long_line, "a line is longer than 100 characters"},
      {"an empty file", std::string(), "it ends before the tool radius"},
      {"a file that ends before the radius", testkit::ParameterFile().set(3, 1.0f).truncate(3).bytes(),
       "it ends before the tool radius"},
  };
  for (const auto& c : cases) {
    // Clears the file of the previous case; fs::remove accepts a missing file, which is what the
    // first case starts with.
    fs::remove(par());
    if (c.par) box.write(par(), *c.par);
    box.write(surep(), "0.5\r\n");
    const auto r = run();
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    const std::string shown = system_name(par());
    EXPECT_EQ(r.err, "Error reading " + shown + ": " + c.reason + "; the allowance is not taken off\n") << c.what;
    EXPECT_EQ(box.read(surep()), "0.5\r\n") << c.what;
    if (c.par) {
      EXPECT_EQ(box.read(par()), *c.par) << c.what;
    } else {
      EXPECT_FALSE(box.exists(par())) << c.what;
    }
    // Two entries with a parameter file, one without: a failed read creates nothing.
    EXPECT_EQ(std::distance(fs::directory_iterator(box.tmp()), fs::directory_iterator()), c.par ? 2 : 1) << c.what;
  }
}

TEST_F(ToolAllowance, AllowanceFileWithoutAValueIsAFileError) {
  const std::string par_bytes = testkit::ParameterFile().set(4, 5.0f).bytes();
  for (const std::string surep_bytes : {"", "abc\r\n"}) {
    box.write(par(), par_bytes);
    box.write(surep(), surep_bytes);
    const auto r = run();
    EXPECT_EQ(r.status, 1) << surep_bytes;
    // Only the file name is checked, as this message comes from the platform's file error and not
    // from modifpar.
    EXPECT_NE(r.err.find("surep.tmp"), std::string::npos) << r.err;
    EXPECT_EQ(box.read(par()), par_bytes);
    EXPECT_EQ(box.read(surep()), surep_bytes);
  }
}

TEST_F(ToolAllowance, AllowanceThatIsNoFiniteNumberChangesNothing) {
  // The list-directed read takes these, but taken off the radius they would leave a tool
  // without a size in the parameter file.
  const std::string par_bytes = testkit::ParameterFile().set(4, 5.0f).bytes();
  for (const std::string surep_bytes : {"NaN\r\n", "inf\r\n", "-Infinity\r\n"}) {
    box.write(par(), par_bytes);
    box.write(surep(), surep_bytes);
    const auto r = run();
    EXPECT_EQ(r.status, 1) << surep_bytes;
    // This message names the allowance file, because modifpar tests the number before it reads the
    // parameter file.
    EXPECT_EQ(r.err, "Error reading " + system_name(surep()) +
                         ": the allowance is not a finite number; the allowance is not taken off\n")
        << surep_bytes;
    EXPECT_EQ(box.read(par()), par_bytes) << surep_bytes;
    EXPECT_EQ(box.read(surep()), surep_bytes) << surep_bytes;
  }
}

TEST_F(ToolAllowance, FailedWriteKeepsBothFiles) {
  // The temporary directory cannot be written by the program, so no new parameter file can
  // be made beside the old one.
  const std::string par_bytes = testkit::ParameterFile().set(4, 5.0f).bytes();
  box.write(par(), par_bytes);
  box.write(surep(), "0.5\r\n");
  // The child gives up root, so it needs search permission on the way to the zone and the
  // temporary directory; otherwise it would fail before it reaches the write.
  fs::permissions(box.root(), fs::perms(0755));
  // Read and search without write: both files can still be found, but no entry can be created,
  // renamed or deleted.
  fs::permissions(box.tmp(), fs::perms(0555));
  // Root ignores permission bits, so the program has to run without it. Dropping it in a child
  // leaves the test process able to restore the directory.
  const auto r = testkit::run_in_child([&] {
    testkit::give_up_root();
    // Codes 4 and 5 mark a failed setup and cannot be mistaken for the status 1 expected below.
    if (::chdir(box.zone().c_str()) != 0) std::_Exit(4);
    std::vector<std::string> env;
    for (const auto& [k, v] : box.env()) env.push_back(k + "=" + v);
    std::vector<char*> envp;
    // Pointers are taken only after env is complete, because a growing vector moves its strings
    // and would leave them dangling. The null entry ends the list for execve.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string program = testkit::built_program("toolallowance");
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    ::execve(program.c_str(), argv, envp.data());
    // Reached only when execve fails, since on success the program replaces the child.
    std::_Exit(5);
  });
  fs::permissions(box.tmp(), fs::perms(0755));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error writing " + system_name(par()) + "; the allowance is not taken off\n");
  EXPECT_EQ(box.read(par()), par_bytes);
  EXPECT_EQ(box.read(surep()), "0.5\r\n");
}

}  // namespace
