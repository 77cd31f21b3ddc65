/*
 * Checks the nested lists that hold a level: a Courbe holds points, a Contour holds curves and a
 * Niveau holds contours. Results are read back through describe, get and print_text. A curve keeps
 * a cursor that get moves, so the order of calls in a test matters: a lookup decides where a later
 * insertion lands. Appending stores a deep copy, so an element already in a list is edited through
 * the pointer that get returns.
 */
#include "zlevel/contour_model.h"

#include <gtest/gtest.h>

#include "zlevel/tests/level_builders.h"

namespace {

using namespace zlevel;
using levels::curve;
using levels::describe;

// The x of a point equals its index, so the element a lookup returned can be told from x alone.
Courbe numbered(int n) {
  Courbe c;
  for (int i = 0; i < n; ++i) c.append(Point2{static_cast<float>(i), 0.0f});
  return c;
}

TEST(ContourModel, GetFollowsTheWrapRule) {
  Courbe c = numbered(5);
  // With five points, indices from 5 up take the remainder: 12 gives 2. Negative ones count back
  // from the end, so -1 gives 4 and -7 gives 3, but -5, a whole negative turn, gives 4 and not 0.
  // The two int extremes show that the reduction does not overflow.
  const struct {
    int i, index;
  } cases[] = {{0, 0}, {4, 4}, {5, 0}, {7, 2}, {12, 2}, {-1, 4}, {-4, 1}, {-5, 4}, {-6, 4}, {-7, 3},
               {-2147483647 - 1, 2}, {2147483647, 2}};
  for (auto k : cases) {
    const Point2* p = c.get(k.i);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->x, static_cast<float>(k.index)) << k.i;
    EXPECT_EQ(c.cursor(), p) << "the cursor is left on the element";
  }
  EXPECT_EQ(Courbe().get(0), nullptr);
  EXPECT_EQ(Courbe().get(-1), nullptr);
}

TEST(ContourModel, InsertionsAndTheCursor) {
  Courbe c;
  c.insert_after_cursor(Point2{1, 0});  // empty: head, cursor and tail
  c.append(Point2{3, 0});
  // Puts the cursor on the head, so that the next insertion falls between 1 and 3.
  c.get(0);
  c.insert_after_cursor(Point2{2, 0});  // after the cursor, which moves to it
  EXPECT_EQ(c.cursor()->x, 2.0f);
  c.push_front(Point2{0, 0});            // the cursor stays on its element
  EXPECT_EQ(c.cursor()->x, 2.0f);
  c.insert_at(Point2{1.5f, 0}, 1);       // after element 1
  c.insert_at(Point2{9, 0}, 99);         // past the tail: after the tail
  c.insert_at(Point2{0.5f, 0}, -3);      // before the head: after the head
  EXPECT_EQ(describe(c), "(0,0)(0.5,0)(1,0)(1.5,0)(2,0)(3,0)(9,0)");
  EXPECT_EQ(c.count(), 7);

  c.rewind();
  EXPECT_TRUE(c.at_start());
  EXPECT_EQ(c.back(), 0);
  EXPECT_EQ(c.cursor()->x, 0.0f);
  c.get(-1);
  EXPECT_TRUE(c.at_end());
  // A step past either end returns 0 and leaves the cursor where it was; back from 9 then reaches
  // 3 and returns 1.
  EXPECT_EQ(c.advance(), 0);
  EXPECT_EQ(c.cursor()->x, 9.0f);
  EXPECT_EQ(c.back(), 1);
  EXPECT_EQ(c.cursor()->x, 3.0f);
  EXPECT_FALSE(c.at_end());

  Courbe empty;
  EXPECT_TRUE(empty.at_end());
  EXPECT_TRUE(empty.at_start());
  EXPECT_EQ(empty.advance(), 0);
  EXPECT_EQ(empty.cursor(), nullptr);
}

TEST(ContourModel, ClearResetAndConstructionDefaults) {
  Contour fresh;
  EXPECT_EQ(describe(fresh), "s1 t0 f0.1/0.1:");
  Contour c = levels::square(0, 0, 1, -2, 0.3f);
  c.set_type(4);
  Niveau level;
  level.append(c);
  // reset zeroes the fields, whereas clear brings back the construction values 1, 0, 0.1 and 0.1.
  level.get(0)->reset();
  EXPECT_EQ(describe(*level.get(0)), "s0 t0 f0/0:");
  EXPECT_EQ(level.count(), 1) << "a reset contour stays in its list";
  c.clear();
  EXPECT_EQ(describe(c), "s1 t0 f0.1/0.1:");

  level.set_z(5);
  level.set_geometry_type(3);
  level.set_plunge_point(1, 2);
  level.clear();
  EXPECT_EQ(describe(level), "z0 g1 b(0,0)");
  EXPECT_EQ(level.get(0), nullptr);

  Courbe k = curve({{1, 2}, {3, 4}}, 2);
  k.reset();
  EXPECT_EQ(k.count(), 0);
  EXPECT_EQ(k.attribute(), 0);
}

TEST(ContourModel, InsertionsStoreDeepCopies) {
  Courbe k = curve({{1, 2}, {3, 4}}, 1);
  Contour c;
  c.set_status(-1);
  c.append(k);
  k.reset();
  k.append(Point2{7, 7});
  Niveau level;
  level.set_z(2);
  level.append(c);
  c.get(0)->get(0)->set(-5, -5);
  // A snapshot with its own curves and points: the attribute 3 and status 9 set on level below
  // must not show up in it.
  Niveau copy = level;
  level.get(0)->get(0)->set_attribute(3);
  level.get(0)->set_status(9);
  EXPECT_EQ(describe(copy), "z2 g1 b(0,0) | s-1 t0 f0.1/0.1: a1(1,2)(3,4)");
  EXPECT_EQ(describe(level), "z2 g1 b(0,0) | s9 t0 f0.1/0.1: a3(1,2)(3,4)");

  // Pointers to elements stay valid while the list grows.
  Contour& first = *copy.get(0);
  for (int i = 0; i < 50; ++i) copy.push_front(levels::square(0, 0, 1));
  // Fifty insertions at the front push the old element 0 to index 50, the last of 51.
  EXPECT_EQ(&first, copy.get(50));
}

TEST(ContourModel, EndsOfACurve) {
  Courbe c = curve({{1, 2}, {3, 4}, {5, 6}});
  float x0, y0, x1, y1;
  ASSERT_TRUE(c.ends(x0, y0, x1, y1));
  EXPECT_EQ(std::vector<float>({x0, y0, x1, y1}), std::vector<float>({1, 2, 5, 6}));
  c.set_ends(-1, -2, -5, -6);
  EXPECT_EQ(describe(c), "(-1,-2)(3,4)(-5,-6)");
  EXPECT_EQ(c.cursor(), c.get(2));

  Courbe one = curve({{1, 1}});
  one.set_ends(8, 8, 9, 9);  // the second pair wins
  EXPECT_EQ(describe(one), "(9,9)");

  Courbe none;
  // Seeded with 7 so that the 0 read below proves that ends writes its outputs even when it
  // returns false.
  x0 = 7;
  EXPECT_FALSE(none.ends(x0, y0, x1, y1));
  EXPECT_EQ(x0, 0.0f);
  none.set_ends(1, 2, 3, 4);
  EXPECT_EQ(none.count(), 0);
}

TEST(ContourModel, PrintFormats) {
  Niveau level;
  level.set_z(-2.5f);
  level.set_geometry_type(3);
  level.set_plunge_point(1.25f, 100);
  Contour c;
  c.set_status(-2);
  c.set_type(7);
  c.set_tolerance(0.05f);
  c.set_toler(0.25f);
  c.append(curve({{1, 2}, {-1234.5678f, 0.0004f}}));
  level.append(c);
  level.append(Contour());
  const std::string expected =
      "Nombre de contour : 2,  Type de geometrie : 3, Z du niveau : -2.500000, Point de percage (X, Y) : "
      "(1.250000 ,100.000000) \n"
      "Nombre de courbe : 1, Status : -2, Type : 7, Tolerance : 0.050000 toler_ : 0.250000 \n"
      "X :      1.000, Y :      2.000\n"
      "X :  -1234.568, Y :      0.000\n"
      "Nombre de courbe : 0, Status : 1, Type : 0, Tolerance : 0.100000 toler_ : 0.100000 \n";
  EXPECT_EQ(level.print_text(), expected);
  testing::internal::CaptureStdout();
  level.print();
  level.get(0)->get(0)->get(0)->print();
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), expected + "X :      1.000, Y :      2.000\n");
}

}  // namespace
