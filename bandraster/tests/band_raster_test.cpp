#include "bandraster/band_raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "bandraster/band_run.h"
#include "bandraster/tests/band_test_support.h"
#include "platform/console.h"
#include "sys/run_marker.h"

namespace {

using bandraster::BandPoint;
constexpr double kPi = 3.14159265358979323846;
constexpr float kSep = 99999.0f;

// A boundary as the program hands it to the raster: chains split by separator points.
struct Boundary {
  std::vector<float> x, y;
  void chain(const std::vector<std::array<double, 2>>& points) {
    if (!x.empty()) x.push_back(kSep), y.push_back(kSep);
    for (const auto& p : points) x.push_back(static_cast<float>(p[0])), y.push_back(static_cast<float>(p[1]));
  }
  void circle(double cx, double cy, double r, int n) {
    std::vector<std::array<double, 2>> p;
    for (int i = 0; i <= n; ++i) p.push_back({cx + r * std::cos(2 * kPi * i / n), cy + r * std::sin(2 * kPi * i / n)});
    chain(p);
  }
  void polygon(std::vector<std::array<double, 2>> corners) {
    corners.push_back(corners.front());
    chain(corners);
  }
  int n() const { return static_cast<int>(x.size()); }
  std::array<float, 4> box() const {
    std::array<float, 4> b = {1e7f, -1e7f, 1e7f, -1e7f};
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (x[i] >= 90000) continue;
      b[0] = std::min(b[0], x[i]), b[1] = std::max(b[1], x[i]);
      b[2] = std::min(b[2], y[i]), b[3] = std::max(b[3], y[i]);
    }
    return b;
  }
  // The distance of a point to the boundary, in double precision.
  double distance(double px, double py) const {
    double best = 1e300;
    for (std::size_t i = 0; i + 1 < x.size(); ++i) {
      if (x[i] >= 90000 || x[i + 1] >= 90000) continue;
      const double ax = x[i], ay = y[i], dx = x[i + 1] - ax, dy = y[i + 1] - ay;
      const double len2 = dx * dx + dy * dy;
      double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
      t = std::clamp(t, 0.0, 1.0);
      best = std::min(best, std::hypot(px - ax - t * dx, py - ay - t * dy));
    }
    return best;
  }
};

struct Raster {
  std::vector<BandPoint> x, y;
};

Raster raster(const Boundary& b, float r, float step) {
  Raster out;
  const auto box = b.box();
  bandraster::band_raster(b.n(), b.x.data(), b.y.data(), box[0], box[1], box[2], box[3], r, step, 0, 0, out.x, out.y);
  return out;
}

// The intervals of each line of a pass: line coordinate -> (a, b) pairs in written order.
std::map<float, std::vector<std::pair<float, float>>> lines_of(const std::vector<BandPoint>& list, int axis) {
  std::map<float, std::vector<std::pair<float, float>>> lines;
  for (std::size_t i = 0; i + 1 < list.size(); i += 2) {
    const BandPoint& p = list[i];
    const BandPoint& q = list[i + 1];
    if (axis == 1) {
      EXPECT_EQ(p.x, q.x);
      lines[p.x].push_back({p.y, q.y});
    } else {
      EXPECT_EQ(p.y, q.y);
      lines[p.y].push_back({p.x, q.x});
    }
  }
  return lines;
}

// Whether the intervals of the line at v are those of the band at some line the raster may
// have tried: t from v in steps of step / 2 up to 0.1 beyond it, radius r or r + 0.01. Every
// end lies at that distance from the boundary, the middle of every interval within it and the
// middle of every gap between intervals beyond it.
bool line_agrees(const Boundary& b, int axis, float v, const std::vector<std::pair<float, float>>& iv, float r,
                 float step, std::string& why) {
  constexpr double tol = 2e-3;
  for (float rp : {r, r + 0.01f}) {
    for (float t = v; t - v <= 0.1f; t = t + step / 2.0f) {
      auto dist = [&](double along) { return axis == 1 ? b.distance(t, along) : b.distance(along, t); };
      bool ok = true;
      for (std::size_t i = 0; ok && i < iv.size(); ++i) {
        const auto [lo, hi] = iv[i];
        ok = lo < hi && std::fabs(dist(lo) - rp) <= tol && std::fabs(dist(hi) - rp) <= tol &&
             dist((lo + hi) / 2.0) <= rp + tol;
        if (ok && i + 1 < iv.size()) ok = iv[i + 1].first > hi && dist((hi + iv[i + 1].first) / 2.0) >= rp - tol;
      }
      if (ok) return true;
      if (step / 2.0f == 0.0f) break;
    }
  }
  why = "line " + std::to_string(v) + ":";
  for (const auto& [lo, hi] : iv)
    why += " [" + std::to_string(lo) + " (" + std::to_string(axis == 1 ? b.distance(v, lo) : b.distance(lo, v)) +
           "), " + std::to_string(hi) + "]";
  return false;
}

// The length of the band on the line at v: the union of the capsules' intervals, each the
// hull of the segment's strip and its two end discs on the line (in double precision).
double band_length(const Boundary& b, int axis, float v, float r) {
  std::vector<std::pair<double, double>> iv;
  auto disc = [&](double cx, double cy, double& lo, double& hi) {
    const double across = axis == 1 ? v - cx : v - cy, along = axis == 1 ? cy : cx;
    if (std::fabs(across) >= r) return;
    const double h = std::sqrt(r * r - across * across);
    lo = std::min(lo, along - h), hi = std::max(hi, along + h);
  };
  for (std::size_t i = 0; i + 1 < b.x.size(); ++i) {
    if (b.x[i] >= 90000 || b.x[i + 1] >= 90000) continue;
    // Points (v, s) (or (s, v)) as A + u D + w N: with the line fixed, u and w are linear in s.
    const double ax = b.x[i], ay = b.y[i], dx = b.x[i + 1] - ax, dy = b.y[i + 1] - ay, len = std::hypot(dx, dy);
    double lo = 1e300, hi = -1e300;
    disc(ax, ay, lo, hi);
    disc(ax + dx, ay + dy, lo, hi);
    if (len > 0) {
      // u(s) = u0 + u1 s in [0, len], w(s) = w0 + w1 s in [-r, r].
      const double px = axis == 1 ? v - ax : -ax, py = axis == 1 ? -ay : v - ay;
      const double ex = axis == 1 ? 0 : 1, ey = axis == 1 ? 1 : 0;
      const double u0 = (px * dx + py * dy) / len, u1 = (ex * dx + ey * dy) / len;
      const double w0 = (dx * py - dy * px) / len, w1 = (dx * ey - dy * ex) / len;
      double slo = -1e300, shi = 1e300;
      auto keep = [&](double c0, double c1, double a, double z) {
        if (c1 == 0) {
          if (c0 < a || c0 > z) slo = 1e300;
          return;
        }
        double s1 = (a - c0) / c1, s2 = (z - c0) / c1;
        if (s1 > s2) std::swap(s1, s2);
        slo = std::max(slo, s1), shi = std::min(shi, s2);
      };
      keep(u0, u1, 0, len);
      keep(w0, w1, -r, r);
      if (slo < shi) lo = std::min(lo, slo), hi = std::max(hi, shi);
    }
    if (lo < hi) iv.push_back({lo, hi});
  }
  std::sort(iv.begin(), iv.end());
  double total = 0, end = -1e300;
  for (const auto& [lo, hi] : iv) {
    const double from = std::max(lo, end);
    if (hi > from) total += hi - from;
    end = std::max(end, hi);
  }
  return total;
}

class BandRaster : public bandtest::BandTest {};

TEST_F(BandRaster, EveryWrittenIntervalIsTheBandOnItsLine) {
  struct Case {
    std::string name;
    Boundary boundary;
    float r;
  };
  std::vector<Case> cases;
  auto add = [&](std::string name, float r, auto build) {
    Case c{std::move(name), {}, r};
    build(c.boundary);
    cases.push_back(std::move(c));
  };
  add("circle", 1.0f, [](Boundary& b) { b.circle(3, -2, 20, 200); });
  add("small circle, small radius", 0.05f, [](Boundary& b) { b.circle(0, 0, 2, 90); });
  add("square", 1.0f, [](Boundary& b) { b.polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}); });
  add("turned square", 0.5f, [](Boundary& b) {
    std::vector<std::array<double, 2>> c;
    for (int k = 0; k < 4; ++k) c.push_back({8 * std::cos(0.5 + k * kPi / 2), 8 * std::sin(0.5 + k * kPi / 2)});
    b.polygon(c);
  });
  add("several chains", 0.8f, [](Boundary& b) {
    b.circle(0, 0, 4, 60);
    b.circle(12, 3, 2.5, 40);
    b.polygon({{-6, 8}, {14, 8}, {14, 12}, {-6, 12}});
  });
  add("annulus", 0.7f, [](Boundary& b) {
    b.circle(0, 0, 10, 120);
    b.circle(0, 0, 12, 140);
  });
  add("open zigzag", 0.6f, [](Boundary& b) {
    std::vector<std::array<double, 2>> z;
    for (int i = 0; i <= 12; ++i) z.push_back({1.5 * i, (i % 2) * 4.0});
    b.chain(z);
  });
  // A radius of more than 200 steps: the window of first cuts outgrows the old table.
  add("wide band", 300.0f, [](Boundary& b) { b.circle(0, 0, 400, 400); });

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const float step = bandraster::raster_step(c.r);
    const Raster out = raster(c.boundary, c.r, step);
    const auto box = c.boundary.box();
    for (int axis : {1, 2}) {
      const auto lines = lines_of(axis == 1 ? out.x : out.y, axis);
      int failures = 0;
      for (const auto& [v, iv] : lines) {
        std::string why;
        if (!line_agrees(c.boundary, axis, v, iv, c.r, step, why) && ++failures <= 5) ADD_FAILURE() << why;
      }
      // The lines that cross the band well are written (only odd unions may be given up).
      const float lo = axis == 1 ? box[0] : box[2], hi = axis == 1 ? box[1] : box[3];
      int expected = 0, missing = 0;
      for (float v = lo - c.r + 0.02f; v <= hi + c.r - 0.02f; v = v + step) {
        if (band_length(c.boundary, axis, v, c.r) < 0.2) continue;
        ++expected;
        missing += lines.count(v) == 0;
      }
      EXPECT_GT(expected, 10);
      EXPECT_LE(missing, expected / 50) << "axis " << axis << ": " << missing << " of " << expected;
    }
  }
}

TEST_F(BandRaster, TouchingCutsRetryWithAWiderRadiusAndAreWrittenAtTheNominalLine) {
  // Two parallel sides 2 apart: at r = 1 their cuts touch at y = 1 (three ends). A step above
  // 0.2 moves the line more than 0.1 at once, so r + 0.01 is tried at once, on the same line.
  Boundary b;
  b.chain({{0, 0}, {10, 0}});
  b.chain({{0, 2}, {10, 2}});
  const Raster out = raster(b, 1.0f, 0.398f);
  const auto lines = lines_of(out.x, 1);
  int widened = 0;
  for (const auto& [v, iv] : lines) {
    if (v < 0.0f || v > 10.0f) continue;
    ASSERT_EQ(iv.size(), 1u) << v;
    EXPECT_FLOAT_EQ(iv[0].first, -1.01f);
    EXPECT_FLOAT_EQ(iv[0].second, 3.01f);
    ++widened;
  }
  EXPECT_EQ(widened, 25);
  // Beyond the ends the end discs give two intervals at r again.
  ASSERT_TRUE(lines.count(-0.98f + 0.0f) || !lines.empty());
  const auto& first = lines.begin()->second;
  EXPECT_EQ(first.size(), 2u);
  EXPECT_NEAR(first[0].second, std::sqrt(1 - 0.98f * 0.98f), 1e-5);
}

TEST_F(BandRaster, RetriesThatCannotMoveTheLineOrWidenTheRadiusEnd) {
  // Two sides 2r apart, whose cuts touch on every line across them (three ends).
  struct Case {
    std::string name;
    int axis;         // the pass whose lines cross the sides
    float lo, hi, r;  // the sides along that axis
    float step;
    int lines;  // lines written across the sides
  } cases[] = {
      // Beyond 2^23 floats lie 1 apart: half a step of 1 no longer moves the line, so the
      // shifts end there and r + 0.01 is tried, which writes the line.
      {"half a step that does not move the line", 2, 8388608, 8388618, 50, 1, 11},
      // A radius to which 0.01 adds nothing: the wider retry is the same, the line is given up.
      {"a radius that r + 0.01 does not change", 1, -1000, 1000, 300000, 50000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = bandtest::in_child([&] {
      alarm(20);
      Boundary b;
      auto at = [&](double along, double across) {
        return c.axis == 1 ? std::array<double, 2>{along, across} : std::array<double, 2>{across, along};
      };
      b.chain({at(c.lo, 0), at(c.hi, 0)});
      b.chain({at(c.lo, 2 * c.r), at(c.hi, 2 * c.r)});
      const Raster out = raster(b, c.r, c.step);
      for (const auto& [v, iv] : lines_of(c.axis == 1 ? out.x : out.y, c.axis)) {
        if (v < c.lo || v > c.hi) continue;
        std::string line = std::to_string(v);
        for (const auto& [lo, hi] : iv) line += " " + std::to_string(lo) + " " + std::to_string(hi);
        platform::con_line(line);
      }
    });
    ASSERT_TRUE(r.exited()) << r.signal;
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
      lines.push_back(r.out.substr(at, end - at));
    ASSERT_EQ(static_cast<int>(lines.size()), c.lines) << r.out;
    for (std::size_t i = 0; i < lines.size(); ++i)
      EXPECT_EQ(lines[i], std::to_string(c.lo + static_cast<float>(i)) + " " + std::to_string(-c.r - 0.01f) + " " +
                              std::to_string(3 * c.r + 0.01f));
  }
}

TEST_F(BandRaster, ManyIntervalsOnOneLine) {
  // 12000 short sides stacked 0.5 apart: each line of constant X through them holds 12000
  // intervals (24000 hit values, 24000 union ends).
  Boundary b;
  for (int i = 0; i < 12000; ++i) b.chain({{0, 0.5 * i}, {1, 0.5 * i}});
  std::vector<BandPoint> xs, ys;
  const auto box = b.box();
  bandraster::band_raster(b.n(), b.x.data(), b.y.data(), box[0], box[1], box[2], box[3], 0.2f, 0.4f, 0, 0, xs, ys);
  const auto lines = lines_of(xs, 1);
  ASSERT_EQ(lines.size(), 4u);
  for (const auto& [v, iv] : lines) {
    if (v < 0.0f || v > 1.0f) continue;
    ASSERT_EQ(iv.size(), 12000u) << v;
    EXPECT_FLOAT_EQ(iv[11999].first, 0.5f * 11999 - 0.2f);
  }
}

TEST_F(BandRaster, CapsuleCuts) {
  struct Case {
    std::string name;
    float x1, y1, x2, y2;  // the line
    float xs, ys, xe, ye;  // the segment
    std::vector<BandPoint> cuts;
  } cases[] = {
      {"across the sides", 5, -50, 5, 50, 0, 0, 10, 0, {{5, 1}, {5, -1}}},
      {"across an end disc", 10.5f, -50, 10.5f, 50, 0, 0, 10, 0, {{10.5f, -0.8660254f}, {10.5f, 0.8660254f}}},
      {"grazing an end disc", 10.9995f, -50, 10.9995f, 50, 0, 0, 10, 0, {}},
      {"horizontal line", -50, 0.5f, 50, 0.5f, 0, 0, 0, 10,
       {{-1, 0.5f}, {1, 0.5f}, {-0.8660254f, 0.5f}, {0.8660254f, 0.5f}}},
      {"oblique line", 0, 0, 1, 1, 0, 0, 10, 0, {}},
      {"a point segment", 0.5f, -50, 0.5f, 50, 0, 0, 0, 0,
       {{0.5f, -0.8660254f}, {0.5f, 0.8660254f}, {0.5f, -0.8660254f}, {0.5f, 0.8660254f}}},
  };
  for (const Case& c : cases) {
    std::vector<BandPoint> got;
    bandraster::capsule_line_cuts(1.0f, c.x1, c.y1, c.x2, c.y2, c.xs, c.ys, c.xe, c.ye, got);
    ASSERT_EQ(got.size(), c.cuts.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].x, c.cuts[i].x, 1e-6) << c.name << " " << i;
      EXPECT_NEAR(got[i].y, c.cuts[i].y, 1e-6) << c.name << " " << i;
    }
  }
}

TEST_F(BandRaster, SegmentsStartAtTheirLowerEndAlongTheAxis) {
  const float x[] = {0, 5, kSep, 3, 3, 7, kSep};
  const float y[] = {0, 1, kSep, 3, -2, -2, kSep};
  bandraster::SegmentList s;
  bandraster::build_segment_list(7, x, y, 1, s);
  EXPECT_EQ(s.xs, (std::vector<float>{0, 3, 3}));
  EXPECT_EQ(s.ys, (std::vector<float>{0, -2, -2}));  // equal X: the later point starts
  EXPECT_EQ(s.xe, (std::vector<float>{5, 3, 7}));
  EXPECT_EQ(s.ye, (std::vector<float>{1, 3, -2}));
  bandraster::build_segment_list(7, x, y, 2, s);
  EXPECT_EQ(s.ys, (std::vector<float>{0, -2, -2}));
  EXPECT_EQ(s.xs, (std::vector<float>{0, 3, 7}));  // equal Y: the later point starts
}

TEST_F(BandRaster, UnionOfHitPairs) {
  struct Case {
    std::vector<float> pairs, ends;
  } cases[] = {
      {{0, 1, 1, 2}, {0, 1, 2}},                  // touching pairs: three ends
      {{0, 2, 0, 2}, {0, 2}},                     // the same pair twice
      {{0, 10, 2, 3}, {0, 10}},                   // nested
      {{5, 6, 0, 1}, {0, 1, 5, 6}},               // apart, sorted
      {{0, 1, 1.0008f, 1.0016f, 1.0024f, 4}, {0, 1.0024f, 4}},  // of a close run the last stays
  };
  for (const Case& c : cases) {
    std::vector<float> ends;
    bandraster::interval_union(c.pairs, ends);
    EXPECT_EQ(ends, c.ends);
  }
  // Against the definition on random pairs.
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> at(0, 100), len(0.06f, 15);
  for (int round = 0; round < 200; ++round) {
    std::vector<float> pairs;
    const int m = 1 + round % 40;
    for (int i = 0; i < m; ++i) {
      const float a = std::round(at(rng) * 4) / 4;  // on a grid, so that values meet
      pairs.push_back(a);
      pairs.push_back(a + std::round(len(rng) * 4) / 4);
    }
    std::vector<float> kept;
    for (int p = 0; p < m; ++p)
      for (int side = 0; side < 2; ++side) {
        const float v = pairs[2 * p + side];
        bool inside = false;
        for (int q = 0; q < m; ++q) inside |= q != p && pairs[2 * q] < v && v < pairs[2 * q + 1];
        if (!inside) kept.push_back(v);
      }
    std::sort(kept.begin(), kept.end());
    std::vector<float> want;
    for (std::size_t i = 0; i < kept.size(); ++i)
      if (i + 1 == kept.size() || !(kept[i + 1] - kept[i] < 0.001f)) want.push_back(kept[i]);
    std::vector<float> got;
    bandraster::interval_union(pairs, got);
    EXPECT_EQ(got, want) << round;
  }
}

TEST_F(BandRaster, ShellSortsSortAndCarry) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> value(-50, 50);
  // 32767 entries ask for one pass more than their gaps allow: the gap would reach 0.
  for (std::size_t n : {0u, 1u, 2u, 3u, 17u, 1000u, 32767u}) {
    std::vector<float> keys(n), a(n), b(n), c(n);
    for (std::size_t i = 0; i < n; ++i) {
      keys[i] = static_cast<float>(value(rng));
      a[i] = keys[i] * 2, b[i] = keys[i] * 3, c[i] = -keys[i];
    }
    std::vector<float> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    std::vector<float> plain = keys;
    bandraster::shell_sort(plain);
    EXPECT_EQ(plain, sorted) << n;
    bandraster::shell_sort_carry(keys, a, b, c);
    EXPECT_EQ(keys, sorted) << n;
    for (std::size_t i = 0; i < n; ++i) EXPECT_TRUE(a[i] == keys[i] * 2 && b[i] == keys[i] * 3 && c[i] == -keys[i]);
  }
  std::vector<float> two = {2, 1};
  bandraster::shell_sort(two);
  EXPECT_EQ(two, (std::vector<float>{1, 2}));

  // Equal keys are swapped, and a pass steps back only while the pairs are out of order: the
  // companions of equal keys end in this order (stepping back over every pair would give
  // 1 0 3 2, keeping equal keys in place 0 1 3 2).
  std::vector<float> keys = {0, 0, 1, 0}, a = {0, 1, 2, 3}, b = a, c = a;
  bandraster::shell_sort_carry(keys, a, b, c);
  EXPECT_EQ(keys, (std::vector<float>{0, 0, 0, 1}));
  EXPECT_EQ(a, (std::vector<float>{1, 3, 0, 2}));
  EXPECT_EQ(c, a);
}

TEST_F(BandRaster, LongSweepsShowProgressAndTheModuleNamesItself) {
  auto r = bandtest::in_child([] {
    Boundary b;
    b.chain({{0, 0}, {100.5, 0}});
    raster(b, 0.05f, 0.01f);
    const std::string name(sys::kvnsccs().data(), 80);
    const std::string line = "@(#)offset\t1.2 7/10/98  VERSION ";
    if (name != line + std::string(80 - line.size(), ' ')) platform::con_line("name: " + name);
  });
  EXPECT_EQ(r.out, "  Calculation in progress ...\n");
}

TEST_F(BandRaster, NothingToSweep) {
  Boundary none;
  none.x = {kSep, 5, kSep}, none.y = {kSep, 5, kSep};  // no two points in a row
  const Raster out = raster(none, 1.0f, 0.398f);
  EXPECT_TRUE(out.x.empty());
  EXPECT_TRUE(out.y.empty());
  // Its lines are swept all the same: a long box shows the progress line.
  auto r = bandtest::in_child([] {
    const float x[] = {0, kSep, 4000}, y[] = {0, kSep, 0};
    std::vector<BandPoint> xs, ys;
    bandraster::band_raster(3, x, y, 0, 4000, 0, 0, 1.0f, 0.398f, 0, 0, xs, ys);
    if (!xs.empty() || !ys.empty()) platform::con_line("intervals");
  });
  EXPECT_EQ(r.out, "  Calculation in progress ...\n");
  // The start box (all points separators) gives a negative line count.
  std::vector<BandPoint> xs = {{1, 1}}, ys;
  bandraster::band_raster(0, nullptr, nullptr, 1e7f, -1e7f, 1e7f, -1e7f, 1.0f, 0.398f, 0, 0, xs, ys);
  EXPECT_TRUE(xs.empty());
}

}  // namespace
