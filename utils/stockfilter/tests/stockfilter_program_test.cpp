// stockfilter as the driving application runs it: brut.usi and calsurf.par in the current
// directory (the sandbox's zone), the program started with no arguments.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/cam_fixtures.h"
#include "tests/support/child_process.h"
#include "tests/support/pass_files.h"
#include "tests/support/zone_sandbox.h"
#include "utils/stockfilter/stock_filter.h"

namespace {

namespace fs = std::filesystem;
using testkit::SectionFile;
using Points = std::vector<std::pair<float, float>>;

constexpr float E = -99999.0f;  // edge of an empty stretch

// Points from a to b in steps of 0.5 at height z, except the heights given.
Points profile(float a, float b, float z, const std::vector<std::pair<float, float>>& heights = {}) {
  Points p;
  for (float x = a; x <= b; x += 0.5f) {
    float h = z;
    for (const auto& [at, hz] : heights)
      if (at == x) h = hz;
    p.push_back({x, h});
  }
  return p;
}

std::string progress(int sections) {
  std::string s = "\r 10-20-30-40-50-60-70-80-90-100%\n\n";
  int drawn = 0;
  for (int done = 1; done <= sections; ++done) {
    const int stars = static_cast<int>(static_cast<long long>(done) * 30 / sections);
    if (stars > drawn) {
      s += "\r " + std::string(stars, '*') + "\r";
      drawn = stars;
      if (stars == 30) s += "\n\n";
    }
  }
  return s;
}

const std::string kEnd = " " + std::string(71, ' ') + "\n " + std::string(51, ' ') + "\n";

// sec.res: the header line and the first separator, then per displayed section its point
// lines (a separator where an empty stretch lay between them) and a separator.
struct Display {
  std::string text = "      1.00         0         0     0\r\n" + separator();
  static std::string separator() { return "  99999.00  99999.00  99999.00  9999\r\n"; }
  Display& point(float x, float y, float z) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%10.3f%10.3f%10.3f%6d\r\n", x, y, z, -1003);
    text += buf;
    return *this;
  }
  Display& sep() {
    text += separator();
    return *this;
  }
};

std::string calsurf(float r) {
  return "line 1\r\nline 2\r\nline 3\r\nline 4\r\n" + std::to_string(r) + "\r\nline 6\r\nline 7\r\nline 8\r\n";
}

// A slope of length 1.41: long enough to be kept without neighbours' help once r is large.
const Points kSlope = {{0, 2}, {0.25f, 2.25f}, {0.5f, 2.5f}, {0.75f, 2.75f}, {1, 3}};
Points slope_out() {
  Points p;
  for (int k = 0; k <= 8; ++k) p.push_back({0.125f * k, 2 + 0.125f * k});
  return p;
}

// Byte equality that reports where two files part instead of printing them.
::testing::AssertionResult same_bytes(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  return ::testing::AssertionFailure() << "sizes " << got.size() << " and " << want.size() << ", first difference at byte "
                                       << at;
}

class StockFilter : public ::testing::Test {
 protected:
  testkit::ZoneSandbox box;
  fs::path zone(const char* leaf) const { return box.zone() / leaf; }
  void SetUp() override { testkit::write_minimal_environment(box); }
  void input(float r, const SectionFile& model) const {
    box.write(zone("calsurf.par"), calsurf(r));
    model.write(zone("brut.usi"));
  }
  testkit::ChildResult run() const { return box.run("stockfilter"); }
  void expect_outputs(const testkit::ChildResult& r, int sections, const SectionFile& opt, const Display& display) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(same_bytes(r.out, progress(sections) + kEnd));
    EXPECT_TRUE(same_bytes(box.read(zone("brut.opt")), opt.bytes()));
    EXPECT_TRUE(same_bytes(box.read(zone("sec.res")), display.text));
    // The scratch files stay; the program takes no run marker.
    EXPECT_TRUE(box.exists(zone("dega.new")));
    EXPECT_TRUE(box.exists(box.tmp() / "kvndv3.tmp"));
    EXPECT_FALSE(box.exists(box.tmp() / "erreur.tmp"));
  }
};

// Three sections, r = 1: the middle one runs on to a = 4 where its neighbours end at a = 2.
// Its points stay kept while a neighbour's end lies within 1.8 (a below 3.4967) and within the
// search window of 1.5; then they are emptied, and the last point, kept alone, goes with them.
SectionFile middle_section_model() {
  SectionFile m;
  m.header(1234, 0).section(0, profile(0, 2, 5)).section(1, profile(0, 4, 5)).section(2, profile(0, 2, 5));
  return m;
}

Points resampled_outer() {
  Points p;
  for (int j = 0; j <= 8; ++j) p.push_back({0.25f * j, 5});
  return p;
}

TEST_F(StockFilter, MiddleSectionLosesWhatItsNeighboursLack) {
  input(1.0f, middle_section_model());
  const auto r = run();
  SectionFile opt;
  opt.header(1234, 0).section(0, resampled_outer());
  opt.section(1, {{0, 5}, {0.25f, 5}, {0.5f, 5}, {0.75f, 5}, {1, 5}, {1.5f, 5}, {2, 5}, {2.5f, 5}, {3, 5},
                  {3.25f, 5}, {3.5f, E}, {4, E}});
  opt.section(2, resampled_outer());
  Display d;
  for (const auto& [a, z] : resampled_outer()) d.point(0, a, z);
  d.sep();
  expect_outputs(r, 3, opt, d);
}

// Two sections, r = 1, the section coordinate is Y. The second section has no material from
// a = 2.5 to 5.5 and from 8.5 to 10.5. In the first, the points farther than 1.8 from any
// material of the second are emptied: 3.5 to 4.5 (an empty stretch of length 1.0, kept empty
// and bracketed by its first and last a) and 9.5 alone (refilled: an empty stretch shorter than
// 0.2). The edges of the empty stretch become vertices (3.25 and 4.75).
SectionFile gaps_model() {
  const std::vector<std::pair<float, float>> none = {{2.5f, 20000}, {3, 20000}, {3.5f, 20000}, {4, 20000},
                                                     {4.5f, 20000}, {5, 20000}, {5.5f, 20000}, {8.5f, 20000},
                                                     {9, 20000},    {9.5f, 20000}, {10, 20000}, {10.5f, 20000}};
  SectionFile m;
  m.header(-7, 1).section(0, profile(0, 12, 5)).section(1, profile(0, 12, 5, none));
  return m;
}

TEST_F(StockFilter, EmptyStretchesEdgesAndPlacesWithoutMaterial) {
  input(1.0f, gaps_model());
  const auto r = run();
  const Points first = {{0, 5},    {0.25f, 5}, {0.5f, 5}, {0.75f, 5}, {1, 5},      {1.5f, 5}, {2, 5},
                        {2.5f, 5}, {3, 5},     {3.25f, 5}, {3.5f, E}, {4.5f, E},   {4.75f, 5}, {5, 5},
                        {5.5f, 5}, {6, 5},     {6.5f, 5}, {7, 5},     {7.5f, 5},   {8, 5},    {8.5f, 5},
                        {9, 5},    {9.5f, 5},  {10, 5},   {10.5f, 5}, {11, 5},     {11.25f, 5}, {11.5f, 5},
                        {11.75f, 5}, {12, 5}};
  // The second: the places without material are not resampled and are empty in the output.
  const Points second = {{0, 5},    {0.25f, 5}, {0.5f, 5},  {0.75f, 5}, {1, 5},      {1.5f, 5},  {2, 5},
                         {2.5f, E}, {5.5f, E},  {6, 5},     {6.5f, 5},  {7, 5},      {7.5f, 5},  {8, 5},
                         {8.5f, E}, {10.5f, E}, {11, 5},    {11.25f, 5}, {11.5f, 5}, {11.75f, 5}, {12, 5}};
  SectionFile opt;
  opt.header(-7, 1).section(0, first).section(1, second);
  Display d;
  for (const auto& [a, z] : first) {
    if (a == 4.75f) d.sep();
    if (z != E) d.point(a, 0, z);
  }
  d.sep();
  expect_outputs(r, 2, opt, d);
}

TEST_F(StockFilter, SectionWithoutNeighbours) {
  struct Case {
    const char* what;
    Points in;
    Points out;
    bool displayed_points;
  };
  const std::vector<Case> cases = {
      // Every tested point is emptied; the untested ends, kept alone, follow.
      {"a whole profile", profile(0, 1, 5), {{0, E}, {1, E}}, false},
      // Shorter than 0.2 in all: the empty stretch is refilled and all its points are vertices.
      {"a profile shorter than 0.2", {{0, 5}, {0.1f, 5}}, {{0, 5}, {0.05f, 5}, {0.1f, 5}}, true},
  };
  for (const auto& c : cases) {
    input(1.0f, SectionFile().header(0, 0).section(3, c.in));
    const auto r = run();
    Display d;
    if (c.displayed_points)
      for (const auto& [a, z] : c.out) d.point(3, a, z);
    d.sep();
    SCOPED_TRACE(c.what);
    expect_outputs(r, 1, SectionFile().header(0, 0).section(3, c.out), d);
  }
}

TEST_F(StockFilter, FirstAndEveryNinthSectionAreDisplayed) {
  // Twenty sections, one of them with a single point, which is dropped and not counted; r so
  // large that nothing is emptied.
  SectionFile in;
  SectionFile opt;
  in.header(5, 0);
  opt.header(5, 0);
  Display d;
  int counted = 0;
  for (int u = 0; u < 20; ++u) {
    if (u == 5) {
      in.section(5, {{1, 5}});
      opt.section(5, {});
      continue;
    }
    in.section(static_cast<float>(u), kSlope);
    const Points out = slope_out();
    opt.section(static_cast<float>(u), out);
    if (counted++ % 9 == 0) {
      for (const auto& [a, z] : out) d.point(static_cast<float>(u), a, z);
      d.sep();
    }
  }
  input(200.0f, in);
  const auto r = run();
  expect_outputs(r, 20, opt, d);
  EXPECT_EQ(counted, 19);
  EXPECT_EQ(std::count(d.text.begin(), d.text.end(), '\n'), 2 + 3 * 10);
}

TEST_F(StockFilter, StrayEndRecordEndsWithThePlainStop) {
  // The extra end record counts as a section without points in the first reading and is
  // skipped in the second, which then runs out one section early: the plain stop, with every
  // section written.
  SectionFile in;
  in.header(1, 0).section(0, kSlope).raw(testkit::real_record({99999, 99999}));
  in.section(1, kSlope);
  input(200.0f, in);
  const auto r = run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, progress(3) + "Stop - Program terminated.\n");
  const Points out = slope_out();
  EXPECT_EQ(box.read(zone("brut.opt")), SectionFile().header(1, 0).section(0, out).section(1, out).bytes());
}

// Record n of a direct-access scratch file of record length recl.
std::string scratch_record(const std::string& bytes, std::size_t recl, std::size_t n) {
  return bytes.size() < n * recl ? std::string() : bytes.substr((n - 1) * recl, recl);
}

// A scratch record holding a and z (little-endian), padded with zero bytes.
std::string record_bytes(float a, float z, std::size_t recl) {
  const testkit::Record words = testkit::real_record({a, z});
  std::string out(words.begin(), words.end());
  out.resize(recl, '\0');
  return out;
}

TEST_F(StockFilter, ScratchFilesGiveTheSameResults) {
  // The stores with room for 3 model points and 2 neighbour points in memory: the rest goes
  // through dega.new (record n: point n of the model, heights capped at 10000, in 12 bytes)
  // and $TMP/kvndv3.tmp (record j: point j of the neighbours, in 8 bytes), and the outputs are
  // the same bytes.
  struct Case {
    SectionFile model;
    std::size_t model_points, neighbour_points;  // the most either file held
    std::size_t record;                          // a record of dega.new and what it holds
    float a, z;
  };
  const std::vector<Case> cases = {
      {middle_section_model(), 19, 10, 4, 1.5f, 5},
      {gaps_model(), 50, 25, 31, 2.5f, 10000},
  };
  for (const auto& [model, model_points, neighbour_points, record, a, z] : cases) {
    input(1.0f, model);
    ASSERT_EQ(run().status, 0);
    const std::string opt = box.read(zone("brut.opt")), display = box.read(zone("sec.res"));
    fs::remove(zone("brut.opt"));
    fs::remove(zone("sec.res"));
    const auto r = testkit::run_in_child([&] {
      box.apply_env_here();
      if (::chdir(box.zone().c_str()) != 0) std::_Exit(4);
      stockfilter::opcalsurf({3, 2});
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(box.read(zone("brut.opt")), opt);
    EXPECT_EQ(box.read(zone("sec.res")), display);
    const std::string store = box.read(zone("dega.new")), neighbours = box.read(box.tmp() / "kvndv3.tmp");
    EXPECT_EQ(store.size(), 12 * model_points);
    EXPECT_EQ(scratch_record(store, 12, record), record_bytes(a, z, 12));
    EXPECT_EQ(neighbours.size(), 8 * neighbour_points);
  }
}

TEST_F(StockFilter, LargeSectionsAndManySections) {
  // 31000 points a section (more than the 10000 read and 60000 resampled points the original
  // held), so each neighbour buffer holds 62000 points and pages through $TMP/kvndv3.tmp.
  const int n = 31000;
  Points big;
  for (int i = 0; i < n; ++i) big.push_back({0.5f * i, 5});
  SectionFile in;
  in.header(0, 0).section(0, big).section(1, big).section(2, big);
  Points out;
  const int m = 2 * n - 1;
  for (int j = 0; j < m; ++j)
    if (j % 2 == 0 || j < 4 || j >= m - 4) out.push_back({0.25f * j, 5});
  SectionFile opt;
  opt.header(0, 0).section(0, out).section(1, out).section(2, out);
  Display d;
  for (const auto& [a, z] : out) d.point(0, a, z);
  d.sep();
  input(1.0f, in);
  expect_outputs(run(), 3, opt, d);
  EXPECT_GT(fs::file_size(box.tmp() / "kvndv3.tmp"), 8u * 40000u);

  // More sections than the 100000 of the original's table.
  SectionFile many, many_opt;
  many.header(0, 0);
  many_opt.header(0, 0);
  for (int u = 0; u <= 100000; ++u) {
    many.section(0.5f * u, {{0, 1}});
    many_opt.section(0.5f * u, {});
  }
  input(1.0f, many);
  expect_outputs(run(), 100001, many_opt, Display());
}

TEST_F(StockFilter, DebugSwitchShowsTheLoaderAndWritesItsHeader) {
  box.write(zone("dbug.dat"), "");
  input(200.0f, SectionFile().header(0, 0).section(0, kSlope));
  const auto r = run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), " @(#)calzd\t1.0\n");
  EXPECT_EQ(box.read(zone("outil99.res")), "      2.00         0         0     0\r\n");
}

TEST_F(StockFilter, ReplacesAnOlderModel) {
  box.write(zone("brut.opt"), std::string(1000, 'x'));
  box.write(zone("sec.res"), std::string(1000, 'y'));
  input(200.0f, SectionFile().header(0, 0).section(0, kSlope));
  const auto r = run();
  const Points out = slope_out();
  Display d;
  for (const auto& [a, z] : out) d.point(0, a, z);
  d.sep();
  expect_outputs(r, 1, SectionFile().header(0, 0).section(0, out), d);
}

TEST_F(StockFilter, MissingOrMalformedModelIsAnErrorWithoutOutputs) {
  struct Case {
    const char* what;
    std::optional<std::string> model;  // none: no brut.usi
    std::string message;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::string two = SectionFile().header(0, 0).section(0, kSlope).bytes();
  const std::vector<Case> cases = {
      {"no model", std::nullopt, "Cannot open brut.usi"},
      {"an empty file", std::string(), "Malformed brut.usi, section 0: no header record"},
      {"the file mark alone", std::string("\x4b"), "Malformed brut.usi, section 0: no header record"},
      {"a header of one word", SectionFile().raw(testkit::word_record({1})).bytes(),
       "Malformed brut.usi, section 0: no header record"},
      {"a point of one value",
       SectionFile().header(0, 0).section(0, {{0, 2}}, false).raw(testkit::real_record({1})).bytes(),
       "Malformed brut.usi, section 1: a record that is no point"},
      {"an empty coordinate record", SectionFile().header(0, 0).raw({}).bytes(),
       "Malformed brut.usi, section 1: a record that is no section coordinate"},
      {"a height that is no number",
       SectionFile().header(0, 0).section(0, {{0, 2}}).section(1, {{0, 2}, {1, nan}}).bytes(),
       "Malformed brut.usi, section 2: a point that is not a number"},
      {"a coordinate that is no number", SectionFile().header(0, 0).section(nan, {{0, 2}}).bytes(),
       "Malformed brut.usi, section 1: a coordinate that is not a number"},
      {"a broken layout", two.substr(0, two.size() - 4), "Malformed brut.usi, section 1: a record that is no point"},
      {"a profile too long to resample",
       SectionFile().header(0, 0).section(0, {{-1e30f, 2}, {0, 2}}).bytes(),
       "Malformed brut.usi, section 1: too many points to resample"},
  };
  for (const auto& c : cases) {
    fs::remove(zone("brut.usi"));
    box.write(zone("calsurf.par"), calsurf(1.0f));
    if (c.model) box.write(zone("brut.usi"), *c.model);
    // The outputs of an earlier run must not pass for this one's.
    box.write(zone("brut.opt"), "older model");
    box.write(zone("sec.res"), "older display");
    const auto r = run();
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.err, c.message + "\n") << c.what;
    EXPECT_FALSE(box.exists(zone("brut.opt"))) << c.what;
    EXPECT_FALSE(box.exists(zone("sec.res"))) << c.what;
  }
}

TEST_F(StockFilter, MissingOrShortToolFileIsAFileError) {
  for (const std::optional<std::string>& par :
       {std::optional<std::string>(), std::optional<std::string>("1\r\n2\r\n3\r\n4\r\n0.5\r\n")}) {
    fs::remove(zone("calsurf.par"));
    if (par) box.write(zone("calsurf.par"), *par);
    SectionFile().header(0, 0).section(0, kSlope).write(zone("brut.usi"));
    const auto r = run();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("calsurf.par"), std::string::npos) << r.err;
    EXPECT_FALSE(box.exists(zone("sec.res")));
  }
}

}  // namespace
