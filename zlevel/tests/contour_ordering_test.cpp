/*
 * Checks how the contours of a level are measured, put in order and joined to boundaries.
 * Distances between contours decide which ones form a chain; order_contours returns the order as
 * indices and marks the chain ends in the level itself, and rebuild_level then applies such an
 * order. Boundary contours are those of negative status, and the last tests collect them and move
 * entry curves onto them. Most inputs are concentric squares, so the expected distances are plain
 * differences of their half sides.
 */
#include "zlevel/contour_ordering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "sys/markers.h"
#include "zlevel/tests/level_builders.h"

namespace {

using namespace zlevel;
using levels::curve;
using levels::describe;
using levels::level_of;
using levels::square;

std::vector<float> tolerances(const Niveau& level) {
  std::vector<float> t;
  for (int i = 0; i < level.count(); ++i) t.push_back(level.get(i)->tolerance());
  return t;
}

// order_contours writes this marker into the tolerance of the last contour of a chain, so the
// tolerances of a level show where its chains stop.
constexpr float kEnd = sys::kChainEnd;

TEST(ContourOrdering, Distances) {
  // The third argument is half the side. The curves run bottom, right, top, left, starting from
  // (-10,-10).
  const Contour s = square(0, 0, 10);
  EXPECT_FLOAT_EQ(dist_point_contour(s, 3, -12), 2.0f);
  EXPECT_FLOAT_EQ(dist_point_contour(s, 13, 14), 5.0f);
  EXPECT_FLOAT_EQ(dist_point_contour(s, 0, 0), 10.0f);
  float x = 3, y = -12;
  // Seeded with 7 to show that the call writes 0. x and y go in as the query and come back as the
  // foot.
  int flag = 7;
  EXPECT_FLOAT_EQ(dist_point_curve(*s.get(0), x, y, flag), 2.0f);
  EXPECT_EQ(std::vector<float>({x, y}), std::vector<float>({3, -10}));
  EXPECT_EQ(flag, 0);

  // A curved side measures on its flattened points when the chord holds the foot.
  Contour arc;
  arc.append(curve({{-10, 0}, {-10, 10}, {10, 10}, {10, 0}}));
  arc.append(curve({{10, 0}, {-10, 0}}));
  EXPECT_NEAR(dist_point_contour_chords(arc, 0, 9), 1.5f, 0.01f);  // the cubic's top is at 7.5
  EXPECT_NEAR(dist_point_contour_chords(arc, 0, -1), 1.0f, 1e-5f);

  // Curves whose ends coincide do not count; a contour of only such curves is 9999 away.
  Contour loops;
  loops.append(curve({{0, 0}, {5, 5}, {5, -5}, {0, 0}}));
  loops.append(curve({{0, 0}, {0, 0}}));
  EXPECT_EQ(dist_point_contour(loops, 1, 1), 9999.0f);
  float nx, ny;
  EXPECT_EQ(nearest_on_contour(loops, 1, 1, nx, ny), -1);

  EXPECT_EQ(nearest_on_contour(s, 12, 4, nx, ny), 1);
  EXPECT_EQ(std::vector<float>({nx, ny}), std::vector<float>({10, 4}));
  EXPECT_EQ(nearest_on_segments(arc, 0, 9, nx, ny), 1) << "the cubic is not a segment curve";
  EXPECT_EQ(std::vector<float>({nx, ny}), std::vector<float>({0, 0}));

  float xmin, ymin, xmax, ymax;
  curve_end_box(s, xmin, ymin, xmax, ymax);
  EXPECT_EQ(std::vector<float>({xmin, ymin, xmax, ymax}), std::vector<float>({-10, -10, 10, 10}));
  EXPECT_EQ(point_in_box(0, 0, xmin, ymin, xmax, ymax), 1);
  EXPECT_EQ(point_in_box(10, 0, xmin, ymin, xmax, ymax), 0);
  // Without curves the box stays inverted, minimum above maximum, so no point lies in it.
  curve_end_box(Contour(), xmin, ymin, xmax, ymax);
  EXPECT_EQ(std::vector<float>({xmin, ymin, xmax, ymax}), std::vector<float>({99999, 99999, -99999, -99999}));
}

TEST(ContourOrdering, ChainsFromTheOutsideInwards) {
  struct Case {
    const char* what;
    Niveau level;
    std::vector<int> order;
    std::vector<float> tolerances;  // after ordering, in stream order
  } cases[] = {
      {"three nested offsets", level_of({square(0, 0, 10), square(0, 0, 8), square(0, 0, 6)}), {0, 1, 2},
       {0.1f, 0.1f, kEnd}},
      {"two separate pockets, interleaved in the stream",
       level_of({square(0, 0, 10), square(50, 0, 10), square(0, 0, 8), square(50, 0, 8)}), {0, 2, 1, 3},
       {0.1f, 0.1f, kEnd, kEnd}},
      {"an offset farther than the stepover starts a chain of its own",
       level_of({square(0, 0, 10), square(0, 0, 5)}), {0, 1}, {kEnd, kEnd}},
      {"contours of tolerance 0 are taken like any other",
       level_of({square(0, 0, 10, 1, 0.0f), square(50, 0, 10, 0, 0.0f), square(0, 0, 8, 0, 0.0f)}), {0, 2, 1},
       {0.0f, kEnd, kEnd}},
      {"two leading boundary contours with their continuations in the other order",
       level_of({square(0, 0, 10, -1), square(50, 0, 10, -2), square(50, 0, 8), square(0, 0, 8), square(0, 0, 6)}),
       {0, 3, 1, 2, 4},
       {0.1f, 0.1f, 0.1f, 0.1f, kEnd}},
      {"a boundary run inside the chains, kept next to its continuation",
       level_of({square(0, 0, 10), square(0, 0, 8), square(50, 0, 10, -2), square(50, 0, 8)}), {0, 1, 2, 3},
       {0.1f, kEnd, 0.1f, 0.1f}},
      {"geometry type 3: a leading boundary contour and its continuation",
       level_of({square(0, 0, 10, -1), square(0, 0, 9), square(0, 0, 7)}, 3), {0, 1, 2}, {0.1f, 0.1f, kEnd}},
  };
  // Not a const reference, because order_contours changes the level that is checked afterwards.
  for (Case& c : cases) {
    // The stale 42 shows that earlier contents are replaced, not added to.
    std::vector<int> order = {42};
    // With a stepover of 2, squares of 10 and 8 are 2 apart and chain, while 10 and 5 are 5 apart
    // and do not. In the interleaved case contour 2 therefore follows 0, giving 0, 2, 1, 3, and
    // the marker lands on 2 and 3.
    order_contours(c.level, order, 2.0f);
    EXPECT_EQ(order, c.order) << c.what;
    EXPECT_EQ(tolerances(c.level), c.tolerances) << c.what;
  }
}

TEST(ContourOrdering, LevelsOfMoreThanFiveThousandContours) {
  // Pockets of two offsets, each followed by a boundary contour (which keeps every search
  // short).
  Niveau level;
  const int pockets = 1700, n = 3 * pockets;
  for (int i = 0; i < pockets; ++i) {
    // Forty pockets to a row, 10 apart: number 41 is centred on (10,10). The largest square
    // reaches 4 from its centre, so neighbours stay 2 apart.
    const float x = 10.0f * static_cast<float>(i % 40), y = 10.0f * static_cast<float>(i / 40);
    level.append(square(x, y, 3));
    level.append(square(x, y, 1));
    level.append(square(x, y, 4, -1));
  }
  std::vector<int> order;
  order_contours(level, order, 2.0f);
  ASSERT_EQ(order.size(), size_t(n));
  std::vector<int> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  // Sorted, the order must run from 0 to 5099, so no contour is lost or taken twice.
  for (int i = 0; i < n; ++i) ASSERT_EQ(sorted[static_cast<size_t>(i)], i);
  EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 6), std::vector<int>({0, 1, 2, 3, 4, 5}));
  rebuild_level(level, order);
  EXPECT_EQ(level.count(), n);
}

TEST(ContourOrdering, RebuildKeepsTheLevelsFieldsAndCopiesInOrder) {
  Niveau level = level_of({square(0, 0, 1, 1), square(0, 0, 2, -1), square(0, 0, 3, 0)}, 3, 7.5f);
  level.set_plunge_point(4, 5);
  // Entry k names the old index of the contour that goes to place k, so the statuses 1, -1, 0 come
  // out as 0, 1, -1.
  rebuild_level(level, {2, 0, 1});
  EXPECT_EQ(describe(level).substr(0, 14), "z7.5 g3 b(4,5)");
  ASSERT_EQ(level.count(), 3);
  EXPECT_EQ(level.get(0)->status(), 0);
  EXPECT_EQ(level.get(1)->status(), 1);
  EXPECT_EQ(level.get(2)->status(), -1);
  float px, py;
  plunge_point_of(level, px, py);
  EXPECT_EQ(std::vector<float>({px, py}), std::vector<float>({4, 5}));
}

TEST(ContourOrdering, BoundaryContoursAndTheirFollowers) {
  Niveau level = level_of({square(0, 0, 1, -1), square(0, 0, 2), square(0, 0, 3, -2), square(0, 0, 4, 0),
                           square(0, 0, 5), square(0, 0, 6, -1)});
  Niveau boundaries, followers;
  collect_boundary_contours(level, boundaries);
  // A follower is whatever comes next, whatever its status here: the one of status 0 counts, and
  // so does index 0, itself a boundary contour, reached by wrapping from the last.
  collect_following_contours(level, followers);
  auto sizes = [](const Niveau& l) {
    std::vector<float> v;
    // Curve 1 starts at the lower right corner, whose x is half the side, which identifies the
    // square.
    for (int i = 0; i < l.count(); ++i) v.push_back(l.get(i)->get(1)->get(0)->x);
    return v;
  };
  EXPECT_EQ(sizes(boundaries), std::vector<float>({1, 3, 6}));
  EXPECT_EQ(sizes(followers), std::vector<float>({2, 4, 1})) << "the first contour follows the last";
}

TEST(ContourOrdering, EntryStartsSnapOntoNearbyBoundaries) {
  const float stepover = 2.0f;
  const Niveau references = level_of({square(100, 100, 1, -1), square(0, 0, 10, -1)});
  // Entry curves (attribute 1 or 2) starting 0.2, 0.8 and 0.0 stepovers below the bottom side,
  // and an ordinary curve as close as the first.
  Niveau level = level_of({});
  const float starts[] = {-10.4f, -11.6f, -10.0f, -10.4f};
  const int attributes[] = {1, 2, 2, 0};
  for (int i = 0; i < 4; ++i) {
    Contour c = square(0, 0, 8);
    c.push_front(curve({{2.0f, starts[i]}, {0.0f, -9.0f}, {0.0f, -8.0f}}, attributes[i]));
    level.append(c);
  }
  // Two curves lose their attribute but the result is 1: the third already starts on the side and
  // does not move. The second is 1.6 away, 0.8 of a stepover, and keeps both its attribute and its
  // start.
  EXPECT_EQ(snap_entry_starts(level, references, stepover), 1);
  EXPECT_EQ(describe(*level.get(0)->get(0)), "(2,-10)(0,-9)(0,-8)");
  EXPECT_EQ(describe(*level.get(1)->get(0)), "a2(2,-11.6)(0,-9)(0,-8)");
  EXPECT_EQ(describe(*level.get(2)->get(0)), "(2,-10)(0,-9)(0,-8)");
  EXPECT_EQ(describe(*level.get(3)->get(0)), "(2,-10.4)(0,-9)(0,-8)");
  // The snapped curves now have attribute 0 and the remaining entry is still too far, so a second
  // pass finds nothing.
  EXPECT_EQ(snap_entry_starts(level, references, stepover), 0);
  EXPECT_EQ(snap_entry_starts(level, Niveau(), stepover), 0);
}

}  // namespace
