#include "zlevel/peak_insertion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "zlevel/peak_classification.h"
#include "zlevel/tests/level_builders.h"

namespace {

using namespace zlevel;
using levels::curve;
using levels::describe;
using levels::square;

constexpr float kStepover = 1.5f, kFlat = 0.75f;

// Every curve of the contour starts where the one before it ends.
void expect_continuous(const Contour& c, const char* what) {
  for (int i = 1; i < c.count(); ++i) {
    float ax, ay, bx, by, cx, cy, dx, dy;
    c.get(i - 1)->ends(ax, ay, bx, by);
    c.get(i)->ends(cx, cy, dx, dy);
    EXPECT_TRUE(std::fabs(bx - cx) < 1e-4f && std::fabs(by - cy) < 1e-4f)
        << what << ": curve " << i << " of " << describe(c);
  }
}

int pass_curves(const Contour& c) {
  int n = 0;
  for (int i = 0; i < c.count(); ++i) n += c.get(i)->attribute() == 3 ? 1 : 0;
  return n;
}

// The point of a curve at index i (wrap rule).
std::pair<float, float> at(const Courbe& c, int i) { return {c.get(i)->x, c.get(i)->y}; }

void expect_near(std::pair<float, float> p, float x, float y, const char* what) {
  EXPECT_NEAR(p.first, x, 2e-3f) << what;
  EXPECT_NEAR(p.second, y, 2e-3f) << what;
}

TEST(PeakInsertion, FindNearPoints) {
  Contour c = square(5, 5, 5);  // (0,0) (10,0) (10,10) (0,10), counter-clockwise
  const std::vector<Point3> points = {
      {5, 1, 0},      // within S of the bottom, on its left (inside)
      {5, -1, 0},     // within S, on its right
      {9, 5, 0},      // the right side
      {1, 5, 0},      // near the last curve only
      {99999, 1, 0},  // consumed
      {5, 9, 0},      // the top
      {5, 5, 0},      // far from every curve
  };
  EXPECT_EQ(find_near_points(c, kStepover, points), (std::vector<int>{0, 2, 5}));
  c.get(0)->set_attribute(3);
  c.get(1)->set_attribute(1);
  EXPECT_EQ(find_near_points(c, kStepover, points), (std::vector<int>{5}));
}

TEST(PeakInsertion, FindNearPairs) {
  // A horizontal, a slanted and a vertical side, then the last curve.
  Contour sides;
  sides.append(curve({{0, 0}, {10, 0}}));
  sides.append(curve({{10, 0}, {15, 5}}));
  sides.append(curve({{15, 5}, {15, 15}}));
  sides.append(curve({{15, 15}, {0, 15}}));
  Contour passed_slant = sides;
  passed_slant.get(1)->set_attribute(3);
  Contour diagonal;
  diagonal.append(curve({{0, 0}, {10, 10}}));
  diagonal.append(curve({{10, 10}, {20, 10}}));
  struct Case {
    const char* what;
    const Contour& contour;
    Point3 p, q;
    bool near, near_left;
  } cases[] = {
      {"beside a horizontal chord: no slanted chord for the left search", sides, {5, 1, 0}, {6, 1, 0}, true, false},
      {"left of a slanted chord", sides, {12, 3, 0}, {13, 1, 0}, true, true},
      {"right of it", sides, {14, 2, 0}, {14.5f, 2.5f, 0}, true, false},
      {"across it: the nearer point on the left decides", sides, {13, 1, 0}, {12, 2.6f, 0}, true, true},
      {"across it: the nearer point on the right decides", sides, {12, 3.5f, 0}, {13, 2.6f, 0}, true, false},
      {"any attribute for the chords, attribute 0 for the left search", passed_slant, {12, 3, 0}, {13, 1, 0}, true,
       false},
      {"before the chord's start: a foot outside counts for the left search only", diagonal, {-1, 0.5f, 0},
       {-1.2f, 1, 0}, false, true},
      {"near the last curve only", sides, {5, 14, 0}, {6, 14, 0}, false, false},
      {"the first point consumed", sides, {99999, 1, 0}, {6, 1, 0}, false, false},
  };
  for (const Case& c : cases) {
    const std::vector<Point3> segments = {{40, 40, 0}, {41, 41, 0}, c.p, c.q};
    EXPECT_EQ(find_near_pairs(c.contour, kStepover, segments), c.near ? std::vector<int>{2} : std::vector<int>{})
        << c.what;
    EXPECT_EQ(find_near_pairs_left(c.contour, kStepover, segments),
              c.near_left ? std::vector<int>{2} : std::vector<int>{})
        << c.what;
  }
}

TEST(PeakInsertion, APointNearAContourBecomesABump) {
  Niveau level = levels::level_of({square(5, 5, 5), square(5, 5, 3)});
  WritingSequence sequence = {0, 1};
  std::vector<Point3> points = {
      {5, 3, 0},    // 1 inside the bottom of the inner square
      {20, 20, 0},  // far from both
      {5, 0.5f, 0}, // inside the outer square, which is first in the sequence and gets none
  };
  insert_peak_passes(level, sequence, kStepover, points, kFlat, 7.0f);
  // Split at the foot (5, 2); out to the point pulled back by 2w/3 and back, h = L/2 = 0.25.
  EXPECT_EQ(describe(*level.get(1)),
            "s1 t0 f0.1/0.1: (2,2)(5,2) a3(5,2)(5.25,2)(5.25,2.5)(5,2.5) a3(5,2.5)(4.75,2.5)(4.75,2)(5,2) (5,2)(8,2) "
            "(8,2)(8,8) (8,8)(2,8) (2,8)(2,2)");
  EXPECT_EQ(describe(*level.get(0)), describe(square(5, 5, 5)));
  // The points left over: from (x - w, y - w) to (x, y), written after the others.
  ASSERT_EQ(level.count(), 4);
  EXPECT_EQ(describe(*level.get(2)), "s1 t0 f0.1/0.1: (19.25,19.25)(20,20)");
  EXPECT_EQ(describe(*level.get(3)), "s1 t0 f0.1/0.1: (4.25,-0.25)(5,0.5)");
  EXPECT_EQ(sequence, (WritingSequence{0, 1, 2, 3}));
  EXPECT_EQ(points[0].x, 99999.0f);
  EXPECT_EQ(points[1].x, 20.0f);
}

TEST(PeakInsertion, ABumpAtTheStartOfTheFirstCurveGoesInFront) {
  Contour open;
  open.append(curve({{0, 0}, {10, 0}}));
  open.append(curve({{10, 0}, {10, 10}}));
  open.append(curve({{10, 10}, {20, 10}}));
  Niveau level = levels::level_of({square(50, 50, 5), open});
  WritingSequence sequence = {0, 1};
  std::vector<Point3> points = {{0.02f, 1, 0}};
  insert_peak_passes(level, sequence, kStepover, points, kFlat, 0.0f);
  const Contour& c = *level.get(1);
  ASSERT_EQ(c.count(), 5) << describe(c);
  EXPECT_EQ(pass_curves(c), 2);
  EXPECT_EQ(c.get(0)->attribute(), 3);
  expect_near(at(*c.get(0), 0), 0, 0, "from the contour's start");
  expect_near(at(*c.get(0), 3), 0.02f, 0.5f, "to the pulled-back point");
  expect_near(at(*c.get(1), 3), 0, 0, "and back");
  EXPECT_EQ(describe(*c.get(2)), "(0,0)(10,0)");
  expect_continuous(c, "front bump");
}

// Level of contours A, B, (boundary), C, D at separate places, the point list and what the
// walk gives: the pass curves of each contour and the contours appended for points left over.
TEST(PeakInsertion, TheWalkPassesOverBoundaryContours) {
  Contour loop;  // one closed curve: no curve whose ends differ takes a bump
  loop.append(curve({{0, 0}, {10, 20}, {-10, 20}, {0, 0}}));
  loop.append(curve({{0, 0}, {0, 0}}));
  struct Case {
    const char* what;
    std::vector<Contour> contours;  // in sequence order
    std::vector<Point3> points;
    std::vector<int> bumps;  // pass curves per contour
    int appended;
  } cases[] = {
      {"the contour after a boundary contour and the boundary are passed over",
       {square(0, 0, 4), square(20, 0, 4), square(40, 0, 4, -1), square(60, 0, 4), square(80, 0, 4)},
       {{20, -3, 0}, {60, -3, 0}, {80, -3, 0}},
       {0, 2, 0, 0, 2},
       1},
      {"no step below the first position: the boundary's continuation gets none",
       {square(40, 0, 4, -2), square(60, 0, 4), square(80, 0, 4)},
       {{60, -3, 0}, {80, -3, 0}},
       {0, 0, 2},
       1},
      {"points near a searched boundary contour go below it, and too far for a pass",
       {square(0, 50, 4), square(20, 0, 4), square(40, 0, 4, -1), square(80, 0, 4)},
       {{40, -3, 0}},
       {0, 0, 0, 0},
       0},
      {"a contour further down takes a bump when the target lies within 2S of it",
       {square(0, 0, 6.4f), square(50, 50, 4), square(0, 0, 4, -1), square(80, 0, 4)},
       {{0, -3, 0}},
       {2, 0, 0, 0},
       0},
      {"... and none when it lies 2S or more away, the point consumed all the same",
       {square(0, 0, 6.6f), square(50, 50, 4), square(0, 0, 4, -1), square(80, 0, 4)},
       {{0, -3, 0}},
       {0, 0, 0, 0},
       0},
      {"... or to a contour with no curve for them: left over",
       {loop, square(20, 0, 4), square(40, 0, 4, -1), square(80, 0, 4)},
       {{40, -3, 0}},
       {0, 0, 0, 0},
       1},
  };
  for (Case& c : cases) {
    Niveau level;
    WritingSequence sequence;
    // The sequence runs backwards through the level, so that positions and indices differ.
    for (auto it = c.contours.rbegin(); it != c.contours.rend(); ++it) level.append(*it);
    const int n = static_cast<int>(c.contours.size());
    for (int i = 0; i < n; ++i) sequence.push_back(n - 1 - i);
    insert_peak_passes(level, sequence, kStepover, c.points, kFlat, 0.0f);
    std::vector<int> bumps;
    for (int i = 0; i < n; ++i) bumps.push_back(pass_curves(*level.get(sequence[static_cast<size_t>(i)])));
    EXPECT_EQ(bumps, c.bumps) << c.what;
    EXPECT_EQ(level.count() - n, c.appended) << c.what;
    EXPECT_EQ(static_cast<int>(sequence.size()), level.count()) << c.what;
  }
}

TEST(PeakInsertion, ManyContoursAndPointsBeyondTheOldTables) {
  // 250 contours in the sequence, 240 points near one of them and 300 left over: the system's
  // copies of the sequence and its found lists held 200 entries.
  Niveau level;
  WritingSequence sequence;
  for (int i = 0; i < 250; ++i) {
    level.append(square(i * 30.0f, 0, 10));
    sequence.push_back(i);
  }
  std::vector<Point3> points;
  for (int i = 0; i < 240; ++i) points.emplace_back(30.0f * 249 - 9 + i * 0.075f, -9, 0);
  for (int i = 0; i < 300; ++i) points.emplace_back(i * 30.0f, 100, 0);
  insert_peak_passes(level, sequence, kStepover, points, kFlat, 0.0f);
  EXPECT_EQ(pass_curves(*level.get(249)), 480);
  expect_continuous(*level.get(249), "240 bumps");
  EXPECT_EQ(level.count(), 550);
  ASSERT_EQ(sequence.size(), 550u);
  EXPECT_EQ(sequence.back(), 549);
}

// A diamond (10,0) (20,10) (10,20) (0,10), counter-clockwise: slanted sides, inside on the left.
Contour diamond() { return levels::polygon({{10, 0}, {20, 10}, {10, 20}, {0, 10}}); }

TEST(PeakInsertion, ASegmentNearAContourBecomesABumpToItsFarEnd) {
  struct Case {
    const char* what;
    Point3 p, q;
    float nx, ny;    // where the bump leaves the contour
    Point3 far_end;  // the end it reaches, pulled back by w / 2
  } cases[] = {
      {"along the side", {14, 5, 0}, {16, 7, 0}, 14.5f, 4.5f, {16, 7, 0}},
      {"the second end nearer: the ends exchanged", {13, 7, 0}, {15, 5.3f, 0}, 15.15f, 5.15f, {13, 7, 0}},
  };
  for (const Case& c : cases) {
    Niveau level = levels::level_of({square(50, 50, 5), diamond()});
    WritingSequence sequence = {0, 1};
    std::vector<Point3> segments = {c.p, c.q};
    insert_segment_passes(level, sequence, kStepover, segments, kFlat);
    const Contour& t = *level.get(1);
    ASSERT_EQ(t.count(), 7) << c.what << ": " << describe(t);
    EXPECT_EQ(pass_curves(t), 2) << c.what;
    expect_near(at(*t.get(0), -1), c.nx, c.ny, c.what);
    const float ux = c.far_end.x - c.nx, uy = c.far_end.y - c.ny, l = std::hypot(ux, uy);
    expect_near(at(*t.get(1), 3), c.far_end.x - kFlat / 2 * ux / l, c.far_end.y - kFlat / 2 * uy / l, c.what);
    // Handles of S / 5 across the way there.
    expect_near(at(*t.get(1), 1), c.nx + 0.3f * uy / l, c.ny - 0.3f * ux / l, c.what);
    expect_continuous(t, c.what);
    EXPECT_EQ(level.count(), 2) << c.what;
    EXPECT_EQ(segments[1].x, 99999.0f) << c.what;
  }
}

TEST(PeakInsertion, SegmentsLeftOverStartNearWhereThePathStands) {
  // The level's last contour ends at (0, 0).
  Niveau level = levels::level_of({square(5, 5, 5)});
  WritingSequence sequence = {0};
  // The third pass would start from (1, 25) seen from (0, 0), but the path stands at (30, 20)
  // by then; the fourth is as far from (1, 25) at either end and starts from its first.
  std::vector<Point3> segments = {{10, 20, 0}, {10, 12, 0}, {3, 3, 0}, {99999, 4, 0}, {30, 20, 0}, {12, 20, 0},
                                  {1, 25, 0},  {10, 25, 0}, {-2, 29, 0}, {4, 29, 0}};
  insert_segment_passes(level, sequence, kStepover, segments, kFlat);
  ASSERT_EQ(level.count(), 5);
  EXPECT_EQ(describe(*level.get(1)), "s1 t0 f0.1/0.1: (10,11.25)(10,20)");
  EXPECT_EQ(describe(*level.get(2)), "s1 t0 f0.1/0.1: (11.25,20)(30,20)");
  EXPECT_EQ(describe(*level.get(3)), "s1 t0 f0.1/0.1: (10.75,25)(1,25)");
  EXPECT_EQ(describe(*level.get(4)), "s1 t0 f0.1/0.1: (-2.75,29)(4,29)");
  EXPECT_EQ(sequence, (WritingSequence{0, 1, 2, 3, 4}));
}

TEST(PeakInsertion, ARunOnContourRunsIntoTheSegmentNearIt) {
  // Tolerance 9000: the contour runs on from curve 1 (curve 0 is its entry) until a curve ends
  // near the segment, and into it from its nearer end.
  struct Case {
    const char* what;
    Point3 p, q;
    std::string run_on;  // the curves after the contour's own
    float tolerance = 9000.0f;
  } cases[] = {
      {"a curve ends near the segment", {9, 9, 0}, {5, 9, 0},
       "(0,0)(10,0) (10,0)(10,10) (10,10)(8.5,10)(10.5,9)(9,9) (9,9)(5,9)"},
      {"no curve ends near it: once round the loop and on to curve 1 again", {4, 9, 0}, {6, 9, 0},
       "(0,0)(10,0) (10,0)(10,10) (10,10)(0,10) (0,10)(0,0) (0,0)(10,0) (10,0)(10,1.5)(7.5,9)(6,9) (6,9)(4,9)"},
      {"a tolerance of -9000 runs on as well", {9, 9, 0}, {5, 9, 0},
       "(0,0)(10,0) (10,0)(10,10) (10,10)(8.5,10)(10.5,9)(9,9) (9,9)(5,9)", -9000.0f},
  };
  for (const Case& c : cases) {
    Contour t = square(5, 5, 5, 1, c.tolerance);
    t.push_front(curve({{2, -1}, {0, 0}}, 1));
    const std::string own = describe(t);
    Niveau level = levels::level_of({square(50, 50, 5), t});
    WritingSequence sequence = {0, 1};
    std::vector<Point3> segments = {c.p, c.q};
    insert_segment_passes(level, sequence, kStepover, segments, kFlat);
    EXPECT_EQ(describe(*level.get(1)), own + " " + c.run_on) << c.what;
    expect_continuous(*level.get(1), c.what);
    EXPECT_EQ(level.count(), 2) << c.what;  // consumed: no contour of its own
  }
}

TEST(PeakInsertion, EveryPolylineBecomesAContour) {
  const Point3 end(kPolylineEnd, kPolylineEnd, kPolylineEnd);
  const std::vector<Point3> polylines = {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, end, {10, 10, 0}, end,
                                         {20, 0, 0}, {23, 4, 0}, end};
  Niveau level = levels::level_of({square(50, 50, 5)});
  WritingSequence sequence = {0};
  insert_polyline_passes(level, sequence, kStepover, polylines, kFlat);
  ASSERT_EQ(level.count(), 4);
  // Each starts w before its first point; a polyline of one point is a point pass.
  EXPECT_EQ(describe(*level.get(1)), "s1 t0 f0.1/0.1: (-0.75,0)(4,0) (4,0)(4,3)");
  EXPECT_EQ(describe(*level.get(2)), "s1 t0 f0.1/0.1: (9.25,9.25)(10,10)");
  EXPECT_EQ(describe(*level.get(3)), "s1 t0 f0.1/0.1: (19.55,-0.6)(23,4)");
  EXPECT_EQ(sequence, (WritingSequence{0, 1, 2, 3}));
}

}  // namespace
