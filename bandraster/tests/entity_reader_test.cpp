/*
 * Feeds short texts to the entity reader and checks what it leaves behind: return codes, the
 * current curve, or words in the entity store. The texts go to one unit and are read strictly in
 * order, since a header gives the count, rows and type that the read of the entity behind it
 * needs. Curves read with licorb land in one shared current curve that the next read overwrites,
 * while licrba and lisrfa return the address of a store block whose words are checked by offset.
 * Bad input is checked by the report it stops with.
 */
#include "bandraster/entity_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bandraster/entity_eval.h"
#include "bandraster/entity_store.h"
#include "bandraster/tests/band_test_support.h"
#include "platform/unit_io.h"
#include "tests/support/entity_files.h"

namespace {

using bandraster::CurvePoint;
using bandtest::BandTest;
using testkit::EntityFile;

constexpr int kUnit = bandraster::kEntityUnit;
constexpr double kPi = 3.14159265358979323846;

class EntityReader : public BandTest {
 protected:
  // Opens text as the entity file on unit 15.
  void open_entities(const std::string& text) {
    const std::string name = tmp_file("entities.txt", text);
    // An earlier text of the same test may still be open on the unit, so it is closed first. The
    // ASSERT below only leaves this helper: after a failed open the calling test carries on.
    platform::close_unit(kUnit);
    ASSERT_EQ(platform::open_unit(kUnit, name, {platform::OpenStatus::old_file}), 0);
  }
  // Reads one header and the entity behind it.
  int read_entity() {
    int count = 0, rows = 0, type = 0, end = 0;
    float value = 0;
    bandraster::li15(count, rows, type, value, end);
    // This check does not end the helper, so call it only where a header is known to follow. For
    // curves held outside the store the result is minus the type, such as -6 for a type 6.
    EXPECT_EQ(end, 0);
    return bandraster::licorb(kUnit, count, rows, type, value);
  }
  // Both ends are included and offsets count from the block's address. Word 1 is the entity's
  // type, so words(seg, 1, 9) starts with 27 for a segment.
  static std::vector<float> words(int a, int from, int to) {
    std::vector<float> w;
    for (int i = from; i <= to; ++i) w.push_back(bandraster::store_word(a + i));
    return w;
  }
};

TEST_F(EntityReader, HeadersAreNormalisedAndTheEndOfTheFileEndsThem) {
  // A count or rows of 0 is read as 1, so the first header gives 1, 1, 6. Where end is 1 the other
  // columns are fillers that the loop does not compare.
  struct Case {
    std::string text;
    int end, count, rows, type;
  } cases[] = {
      {"0 0 6 0.0\n", 0, 1, 1, 6},
      {"3 2 1 0.0\n", 0, 3, 2, 2},  // a type 1 of several rows
      {"3 1 1 0.0\n", 0, 3, 1, 1},
      {"7,1,22,2.5 trailing words\n", 0, 7, 1, 22},
      {"4\n1\n9\n0\n", 0, 4, 1, 9},  // a header may run over lines
      {"3 1\n", 1, 0, 0, 0},         // the end inside a header is an end
      {"", 1, 0, 0, 0},
  };
  for (bool crlf : {false, true}) {
    for (const Case& c : cases) {
      std::string text = c.text;
      // Stepping by 2 passes the pair just written; a step of 1 would find the same newline again
      // and never finish.
      if (crlf)
        for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) text.replace(at, 1, "\r\n");
      // litete is given the unit while li15 takes none, and both must give the same result for
      // every text.
      for (bool any_unit : {false, true}) {
        SCOPED_TRACE(c.text + (crlf ? " crlf" : "") + (any_unit ? " litete" : " li15"));
        open_entities(text);
        int count = 0, rows = 0, type = 0, end = 0;
        float value = 0;
        if (any_unit)
          bandraster::litete(kUnit, count, rows, type, value, end);
        else
          bandraster::li15(count, rows, type, value, end);
        EXPECT_EQ(end, c.end);
        if (c.end != 0) continue;
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(type, c.type);
      }
    }
  }
}

TEST_F(EntityReader, ControlPointsAndTheRangeOfATypeFiveCurve) {
  open_entities(
      "3 1 6 0\n1.5 2 3 end of a line is ignored\n4\n5 6\n7,8,9\n"
      "2 1 5 0\n0.25 0.75\n1 0 0\n0 1 0\n"
      "2 1 4 0\n2 2 2\n3 3 3\n");
  EXPECT_EQ(read_entity(), -6);
  // Taken once and used across several reads: the checks below rely on current_curve() returning
  // the same object after each new entity.
  const bandraster::CurrentCurve& c = bandraster::current_curve();
  EXPECT_EQ(c.x, (std::vector<double>{1.5, 4, 7}));
  EXPECT_EQ(c.y, (std::vector<double>{2, 5, 8}));
  EXPECT_EQ(c.z, (std::vector<double>{3, 6, 9}));
  EXPECT_EQ(read_entity(), -5);
  EXPECT_EQ(c.t0, 0.25f);
  EXPECT_EQ(c.t1, 0.75f);
  EXPECT_EQ(c.x, (std::vector<double>{1, 0}));
  EXPECT_EQ(read_entity(), -4);
  EXPECT_EQ(c.t0, 0.0f);  // other curves have the range 0 to 1
  EXPECT_EQ(c.t1, 1.0f);
  // Control points stay in double precision.
  open_entities("1 1 6 0\n0.1 1e-12 123456789.123\n");
  read_entity();
  // The exact comparison matters: through a float 123456789.123 would come back as 123456792, and
  // 0.1 would no longer equal the double 0.1.
  EXPECT_EQ(c.x[0], 0.1);
  EXPECT_EQ(c.z[0], 123456789.123);
}

TEST_F(EntityReader, PolylinesAreThinned) {
  const auto& c = bandraster::current_curve();
  // Evenly spaced collinear points: every 20th and the last.
  std::vector<std::array<double, 2>> line;
  // The points run from i = 0 to 44 with x = 0.5 * i. Those kept are 0, 20, 40 and the last, 44,
  // hence x of 0, 10, 20 and 22.
  for (int i = 0; i < 45; ++i) line.push_back({0.5 * i, 0.25 * i});
  open_entities(EntityFile().polyline2d(line).text());
  EXPECT_EQ(read_entity(), -2);
  EXPECT_EQ(c.px, (std::vector<float>{0.0f, 10.0f, 20.0f, 22.0f}));
  // A 2-D polyline still fills pz, with one zero for each point kept.
  EXPECT_EQ(c.pz, (std::vector<float>(4, 0.0f)));

  // A corner is kept; a point 0.0005 off the chord is kept in 2-D (0.0001) but not in 3-D
  // (0.001), where the type becomes 1.
  open_entities(EntityFile().polyline2d({{0, 0}, {1, 0.0005}, {2, 0}, {2, 1}, {2, 2}}).text() +
                EntityFile().polyline3d({{0, 0, 0}, {1, 0.0005, 0}, {2, 0, 0}, {2, 1, 3.5}, {2, 2, 7}}).text());
  // In 2-D only (2, 1) goes, as it lies on the line from (2, 0) to (2, 2).
  read_entity();
  EXPECT_EQ(c.px, (std::vector<float>{0, 1, 2, 2}));
  EXPECT_EQ(c.py, (std::vector<float>{0, 0.0005f, 0, 2}));
  // read_entity keeps the type to itself, so the header is read by hand to look at the type after
  // licorb. In 3-D (2, 1, 3.5) goes too, being the middle of (2, 0, 0) and (2, 2, 7).
  int count = 0, rows = 0, type = 0, end = 0;
  float value = 0;
  bandraster::li15(count, rows, type, value, end);
  EXPECT_EQ(bandraster::licorb(kUnit, count, rows, type, value), -1);
  EXPECT_EQ(type, 1);
  EXPECT_EQ(c.px, (std::vector<float>{0, 2, 2}));
  EXPECT_EQ(c.pz, (std::vector<float>{0, 0, 7}));
}

TEST_F(EntityReader, APolylineOfMoreThan15000PointsStops) {
  // The stop ends the program, so it runs in a child process. The text has a header and no points:
  // the count has to be refused before any point is read, or the report would be a read error.
  auto r = bandtest::in_child([this] {
    open_entities("15001 1 2 0\n");
    read_entity();
  });
  EXPECT_EQ(r.status, 0);
  const std::string lines = " Software error in subroutine litype2 \n 15001 : >15000\n";
  EXPECT_EQ(r.out, lines + "Stop - Program terminated.\n");
  EXPECT_EQ(r.err, lines);
}

TEST_F(EntityReader, NurbsKnotVectors) {
  // A full vector has points + degree + 1 knots. Without knots in the text it is built: 6 points
  // of degree 3 need 10, four at 0.5, four at 2 and two between them, spaced (2 - 0.5) / 3 = 0.5
  // apart at 1.0 and 1.5.
  struct Case {
    std::string name;
    int points, degree;
    std::vector<double> knots;
    double t1;
    int option;
    std::vector<float> want;
    float want_t1;
  } cases[] = {
      {"built, no interior knot", 4, 3, {}, 2.0, 0, {0.5f, 0.5f, 0.5f, 0.5f, 2, 2, 2, 2}, 2.0f},
      {"built, interior knots", 6, 3, {}, 2.0, 0, {0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 1.5f, 2, 2, 2, 2}, 2.0f},
      {"clamped", 4, 3, {0, 1, 2, 3, 4, 5, 6, 7}, 9.0, 0, {3, 3, 3, 3, 4, 4, 4, 4}, 7.0f},
      {"never decreasing", 5, 2, {0, 0, 0, 2, 1, 3, 3, 3}, 3.0, 0, {0, 0, 0, 2, 2, 3, 3, 3}, 3.0f},
      {"unclamped start", 4, 3, {-3, -2, -1, 0, 1, 2, 3, 4}, 4.0, 0, {-3, -2, -1, 0, 1, 2, 3, 4}, 4.0f},
      {"option flag", 4, 3, {0, 1, 2, 3, 4, 5, 6, 7}, 7.0, 1, {0, 1, 2, 3, 4, 5, 6, 7}, 7.0f},
  };
  // Clamping repeats the knot at index degree at the start and the one at index points at the end,
  // so 0 to 7 become four 3s and four 4s. There t1 = 9 comes back as 7, the last knot of the text,
  // although the clamped vector ends at 4. A vector starting at -3, or option 1, leaves the knots
  // as read.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::NurbsEntity n;
    // Every weight in the text is 3, so the weights of 1 expected below show that the rational
    // flag decides, not the numbers read.
    for (int i = 0; i < c.points; ++i) n.points.push_back({1.0 * i, 2.0, 0.0, 3.0});
    n.degree = c.degree;
    n.t0 = 0.5;
    n.t1 = c.t1;
    n.knots = c.knots;
    // Set for each case, 0 included, so that no case depends on the one before it.
    bandraster::set_nurbs_option(c.option);
    open_entities(EntityFile().nurbs(n).text());
    EXPECT_EQ(read_entity(), -9);
    const bandraster::NurbsCurve& got = bandraster::current_curve().nurbs;
    EXPECT_EQ(got.knots, c.want);
    EXPECT_EQ(got.t0, 0.5f);
    EXPECT_EQ(got.t1, c.want_t1);
    EXPECT_EQ(got.w, std::vector<float>(static_cast<std::size_t>(c.points), 1.0f));  // not rational
  }
  testkit::NurbsEntity rational;
  rational.points = {{0, 0, 0, 1}, {1, 1, 0, 0.5}, {2, 0, 0, 1}};
  rational.degree = 2;
  rational.rational = 1;
  open_entities(EntityFile().nurbs(rational).text());
  read_entity();
  EXPECT_EQ(bandraster::current_curve().nurbs.w, (std::vector<float>{1, 0.5f, 1}));
}

TEST_F(EntityReader, NurbsThatTheirArraysCannotHoldAreRefused) {
  // The degree may not be negative, there must be more points than the degree, and knots, if
  // given, must number points + degree + 1. So 4 points need 8 knots for degree 3, where 6 are
  // given, and 7 for degree 2, where 9 are given.
  struct Case {
    int points, degree;
    std::vector<double> knots;
    std::string stop;
  } cases[] = {
      {3, 3, {}, "linurb : Invalid NURBS: 3 points, degree 3, 0 knots"},
      {4, -1, {}, "linurb : Invalid NURBS: 4 points, degree -1, 0 knots"},
      {4, 3, {0, 0, 0, 1, 1, 1}, "linurb : Invalid NURBS: 4 points, degree 3, 6 knots"},
      {4, 2, {0, 0, 0, 1, 1, 2, 2, 2, 2}, "linurb : Invalid NURBS: 4 points, degree 2, 9 knots"},
  };
  for (const Case& c : cases) {
    testkit::NurbsEntity n;
    for (int i = 0; i < c.points; ++i) n.points.push_back({1.0 * i, 0, 0, 1});
    n.degree = c.degree;
    n.knots = c.knots;
    open_entities(EntityFile().nurbs(n).text());
    EXPECT_EQ(stop_of([&] { read_entity(); }), c.stop);
  }
}

TEST_F(EntityReader, ArcsAndSegmentsAreBlocks) {
  // A quarter arc of radius 2 about (1, 1, 0), turned a quarter about Z and moved.
  open_entities(EntityFile()
                    .arc(0, kPi / 2, 2, {1, 1, 0}, {testkit::Xyz{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {10, 0, 5})
                    .segment(0.25, 1, {1, 2, 3}, {5, 2, 3})
                    .text());
  // licrba reads the header itself, so no li15 or litete call comes before it.
  const int arc = bandraster::licrba(kUnit);
  ASSERT_GT(arc, 0);
  EXPECT_EQ(bandraster::btbtyp(arc), 14);
  EXPECT_EQ(words(arc, 2, 7), (std::vector<float>{0, static_cast<float>(kPi / 2), 2, 1, 1, 0}));
  EXPECT_EQ(bandraster::current_curve().t1, static_cast<float>(kPi / 2));
  // Word 8 links the arc to its transform as an offset from the arc's own address, not as an
  // address.
  const int m = arc + static_cast<int>(bandraster::store_word(arc + 8));
  EXPECT_EQ(bandraster::btbtyp(m), 40);
  // The three rows of the matrix come first, in words 2 to 10, then the translation in words 11 to
  // 13.
  EXPECT_EQ(words(m, 2, 13), (std::vector<float>{0, 1, 0, -1, 0, 0, 0, 0, 1, 10, 0, 5}));
  // At t = pi/2 the arc is at (1, 3, 0); row 1 (0, -1, 0) gives -3 + 10, row 2 (1, 0, 0) gives 1.
  const CurvePoint p = bandraster::evcrb(arc, static_cast<float>(kPi / 2));
  EXPECT_NEAR(p[0], 7.0f, 1e-5);
  EXPECT_NEAR(p[1], 1.0f, 1e-5);
  EXPECT_NEAR(p[2], 5.0f, 1e-5);

  const int seg = bandraster::licrba(kUnit);
  EXPECT_EQ(words(seg, 1, 9), (std::vector<float>{27, 0.25f, 1, 1, 2, 3, 5, 2, 3}));
  // The parameter runs from 0 to 1 over the whole segment even though its range starts at 0.25: at
  // 0.5, x is halfway from 1 to 5, which is 3.
  EXPECT_EQ(bandraster::evcrb(seg, 0.5f), (CurvePoint{3, 2, 3}));
}

TEST_F(EntityReader, CompositeCurvesFollowTheirPartsInTheirOwnRanges) {
  // A segment from the origin to (10, 0), a quarter arc of radius 10 up to (20, 10) and a
  // Bezier held outside the store.
  const EntityFile seg = EntityFile().segment(0, 1, {0, 0, 0}, {10, 0, 0});
  const EntityFile arc = EntityFile().arc(-kPi / 2, 0, 10, {10, 10, 0});
  const EntityFile bez = EntityFile().bezier({{20, 10, 0}, {20, 20, 0}});
  open_entities(EntityFile().composite({seg, arc, bez}).text());
  const int a = bandraster::licrba(kUnit);
  ASSERT_GT(a, 0);
  const float quarter = static_cast<float>(kPi / 2);
  EXPECT_EQ(bandraster::btbtyp(a), 15);
  // The ranges are laid end to end from 0, and their lengths 1, pi/2 and 1 add up to word 3. Word
  // 4 is the number of parts. From word 5 on each part has three words: its link, its type and the
  // end of its range on the common scale. The Bezier has minus its type as link because it has no
  // block in the store.
  EXPECT_EQ(bandraster::store_word(a + 3), 2.0f + quarter);
  EXPECT_EQ(bandraster::store_word(a + 4), 3.0f);
  EXPECT_EQ(words(a, 6, 7), (std::vector<float>{27, 1}));
  EXPECT_EQ(words(a, 9, 10), (std::vector<float>{14, 1 + quarter}));
  EXPECT_EQ(words(a, 11, 13), (std::vector<float>{-6, 6, 2 + quarter}));

  // A parameter is shifted into the part's own range. 1 + pi/4 lies pi/4 into the arc, at angle
  // -pi/4, which gives about (17.07, 2.93, 0).
  struct Case {
    float t;
    CurvePoint p;
  } cases[] = {
      {0.5f, {5, 0, 0}},
      {1.0f, {10, 0, 0}},
      {1.0f + quarter / 2, {10 + 10 * std::sqrt(0.5f), 10 - 10 * std::sqrt(0.5f), 0}},
      {1.0f + quarter, {20, 10, 0}},
      {1.5f + quarter, {20, 15, 0}},
      {2.0f + quarter + 0.0001f, {20, 20.001f, 0}},  // within the lookup's 0.0002
  };
  for (const Case& c : cases) {
    const CurvePoint p = bandraster::evcrb(a, c.t);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], c.p[k], 2e-4) << c.t << " " << k;
  }
  // The composite ends at about 3.571, so 3.6 is some 0.029 past it, far more than the lookup
  // tolerates.
  EXPECT_EQ(stop_of([&] { bandraster::evcrb(a, 3.6f); }), "evccmp : Component curve not found,u*100=360");
  bandraster::libblc(a);
  EXPECT_EQ(bandraster::store_blocks().size(), 2u);  // one free block and the end
}

TEST_F(EntityReader, Surfaces) {
  const EntityFile line1 = EntityFile().segment(0, 1, {0, 0, 0}, {10, 0, 0});
  const EntityFile line2 = EntityFile().bezier({{0, 5, 1}, {10, 5, 1}});
  EntityFile ruled;
  ruled.raw("2 1 13 0").raw("3 4").line({0, 1}).append(line1).line({0.5, 1}).append(line2);
  EntityFile revolution;
  revolution.raw("1 1 11 0").line({0.5, 0.25}).line({1, 2, 3}).line({0, 0, 1}).line({4, 2, 7}).append(line1);
  open_entities(ruled.text() + revolution.text() + "1 1 12 0\n");
  int count, rows, type, end;
  float value;
  bandraster::litete(kUnit, count, rows, type, value, end);
  const int ra = bandraster::lisrfa(kUnit, type, 7.5f);
  // Word 2 is the value passed by the caller, not the 0 of the header. The pairs read ahead of the
  // two curves follow, then in words 7 and 8 the links to the curves; the 3 and 4 that open the
  // entity come last.
  EXPECT_EQ(words(ra, 1, 6), (std::vector<float>{13, 7.5f, 0, 1, 0.5f, 1}));
  EXPECT_EQ(words(ra, 8, 10), (std::vector<float>{-6, 3, 4}));
  const int sub = ra + static_cast<int>(bandraster::store_word(ra + 7));
  EXPECT_EQ(bandraster::btbtyp(sub), 27);

  bandraster::litete(kUnit, count, rows, type, value, end);
  const int rv = bandraster::lisrfa(kUnit, type, 2.0f);
  EXPECT_EQ(words(rv, 1, 15), (std::vector<float>{11, 2, 0, 1, 0.5f, 0.25f, 1, 2, 3, 0, 0, 1, 4, 2, 7}));
  EXPECT_EQ(words(rv, 40, 40), (std::vector<float>{27}));
  // Words 16 to 27 and 28 to 39 are two transforms of 12 words, into the axis frame and back. The
  // profile curve follows in the same block from word 40, its type first.
  float into[12], back[12];
  for (int i = 0; i < 12; ++i) into[i] = bandraster::store_word(rv + 16 + i), back[i] = bandraster::store_word(rv + 28 + i);
  // The reference point lies on the axis frame's X axis, 3 from the axis; back again.
  const CurvePoint b = bandraster::apply_transform(into, {4, 2, 7});
  // The frame's origin is the foot of the reference point on the axis, (1, 2, 7), and not the axis
  // point (1, 2, 3). That is why z comes out as 0 rather than 4.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(b[k], (CurvePoint{3, 0, 0})[k], 1e-6);
  const CurvePoint q = bandraster::apply_transform(back, bandraster::apply_transform(into, {-2, 5, 11}));
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(q[k], (CurvePoint{-2, 5, 11})[k], 1e-5);

  bandraster::litete(kUnit, count, rows, type, value, end);
  EXPECT_EQ(stop_of([&] { bandraster::lisrfa(kUnit, type, value); }), "lisrfa : Surface type 12 unknown");
}

TEST_F(EntityReader, ReadErrorsAreFatal) {
  // Infinity and NaN count as unreadable, just like a word, and 2.5 is no integer. Reals are
  // reported by the group asked for, 3 for a point, wherever in the group the bad one stands.
  struct Case {
    std::string text;
    std::string stop;
  } cases[] = {
      {"2 1 6 0\n1 2 3\n4 x 6\n", "lirels : erreur de lecture de 3 reels"},
      {"2 1 6 0\n1 2 3\n", "lirels : erreur de lecture de 3 reels"},  // the end inside the entity
      {"1 1 6 0\n1 Infinity 3\n", "lirels : erreur de lecture de 3 reels"},
      {"1 1 6 0\nNaN 2 3\n", "lirels : erreur de lecture de 3 reels"},
      {"1 1 9 0\n0 0 0 1\n2.5\n", "liints : erreur de lecture de 1 entiers"},
      {"1 1 3 0\n", "licorb : Type de courbe 3 inconnu"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    open_entities(c.text);
    EXPECT_EQ(stop_of([&] { read_entity(); }), c.stop);
  }
  // A composite that the file ends inside, and a header that cannot be read inside one.
  open_entities("2 1 15 0\n1 1 27 0\n0 1\n0 0 0\n1 0 0\n");
  EXPECT_EQ(stop_of([] { bandraster::licrba(kUnit); }), "licrba : Unexpected EOF unit 15");
  open_entities("2 1 15 0\none 1 27 0\n");
  EXPECT_EQ(stop_of([] { bandraster::licrba(kUnit); }), "litete : Erreur de lecture");
}

TEST_F(EntityReader, AReadErrorShowsTheLine) {
  auto r = bandtest::in_child([this] {
    open_entities("2 1 6 0\n1 2 3\n4 x 6\n");
    read_entity();
  });
  // The line at fault is shown padded to 80 characters: 5 of text and 75 blanks.
  EXPECT_EQ(r.out, " line=[4 x 6" + std::string(75, ' ') + "]\n Fatal error in lirels : \n"
                   " erreur de lecture de 3 reels\n Program terminated.\nStop - Program terminated.\n");
}

TEST_F(EntityReader, CommentLinesAreSkipped) {
  open_entities("# a comment\n#another\n2 1 6 0\n# not skipped here\n");
  // Takes both leading lines and must stop in front of the header without using any of it up.
  bandraster::skip_entity_comments(kUnit);
  int count = 0, rows = 0, type = 0, end = 0;
  float value = 0;
  bandraster::litete(kUnit, count, rows, type, value, end);
  EXPECT_EQ(type, 6);
  bandraster::skip_entity_comments(kUnit);
  bandraster::skip_entity_comments(kUnit);  // at the end of the file
  bandraster::litete(kUnit, count, rows, type, value, end);
  EXPECT_EQ(end, 1);
}

}  // namespace
