#include "drillcycle/tool_sampling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace drillcycle;

TEST(ToolSampling, Values) {
  struct Case {
    const char* what;
    float rc, rf, e;
    double inner_gap;  // outer radius minus inner radius
    double contact;
  } cases[] = {
      {"a ball of 2: inner radius 0.01 inside", 2, 0, 0, 0.005, 2.012},
      {"a small ball: 0.012", 0.5f, 0, 0, 0.003, 0.512},
      {"radius sum 1.5 exactly: 0.01", 1, 0.25f, 0.25f, 0.005, 1.25},
      {"a torus: the contact radius without 0.012", 1, 2, 0, 0.005, 1},
      {"a negative allowance: the contact radius is its magnitude", 0.5f, 1, -1.5f, 0.005, 1},
  };
  for (const Case& c : cases) {
    const ToolSampling t = tool_sampling(c.rc, c.rf, c.e);
    const double s = c.rc + c.e + 0.015, f = s - c.inner_gap;
    if (s + f > 0) {
      EXPECT_NEAR(t.step, 2 * std::sqrt(s * s - f * f), 1e-4) << c.what;
      EXPECT_FLOAT_EQ(t.long_edge, 10 * t.step) << c.what;
      EXPECT_FLOAT_EQ(t.fine_step, t.step / 4) << c.what;
    }
    EXPECT_NEAR(t.contact, c.contact, 1e-6) << c.what;
    EXPECT_NEAR(t.outer, std::fabs(s), 1e-6) << c.what;
  }
}

std::vector<double> degrees(const std::vector<float>& sines, const std::vector<float>& cosines) {
  std::vector<double> out;
  // Angles from 0 to 180: the cosine tells them (the sine of 180 in single precision is not 0).
  for (std::size_t i = 0; i < sines.size(); ++i) {
    EXPECT_GE(sines[i], -1e-6);
    out.push_back(std::acos(std::clamp(static_cast<double>(cosines[i]), -1.0, 1.0)) * 180 / M_PI);
  }
  return out;
}

TEST(ToolSampling, DirectionTables) {
  std::vector<float> s, c;
  int n = 0;
  // Without a flat part: int(1 + 180 / d) angles, and 180 when the last falls short.
  tooldir(7, 0, s, c, n);
  EXPECT_EQ(n, 26 + 1);
  EXPECT_NEAR(degrees(s, c)[25], 175, 1e-3);
  EXPECT_EQ(s.back(), 0.0f);
  EXPECT_EQ(c.back(), -1.0f);
  tooldir(10, 0, s, c, n);
  EXPECT_EQ(n, 19);
  EXPECT_NEAR(degrees(s, c).back(), 180, 1e-3);

  // With a flat part: denser about 90 degrees; every angle from 0 to 180, in order.
  tooldir(10, 1, s, c, n);
  const std::vector<double> a = degrees(s, c);
  EXPECT_EQ(n, static_cast<int>(a.size()));
  EXPECT_EQ(n, 9 + 2 + 4 + 2 + 9 + 1);
  for (std::size_t i = 1; i < a.size(); ++i) {
    EXPECT_GT(a[i], a[i - 1] - 1e-3) << i;
    if (a[i] > 87.5 && a[i] < 92.5) {
      EXPECT_LE(a[i] - a[i - 1], 1.0 + 1e-3) << a[i];
    }
  }
  EXPECT_NEAR(a.back(), 180, 1e-3);

  // An angle that is not a positive number gives the two end directions.
  for (float d : {std::numeric_limits<float>::quiet_NaN(), 0.0f, -5.0f, std::numeric_limits<float>::infinity()}) {
    for (float rf : {0.0f, 1.0f}) {
      tooldir(d, rf, s, c, n);
      const std::vector<double> e = degrees(s, c);
      EXPECT_NEAR(e.front(), 0, 1e-6) << d;
      EXPECT_NEAR(e.back(), 180, 1e-3) << d;
      EXPECT_LE(n, 6) << d;
    }
  }
}

TEST(ToolSampling, HeightTable) {
  struct Case {
    const char* what;
    float contact, rf;
    std::vector<std::pair<double, double>> heights;  // squared distance, height
  } cases[] = {
      {"a ball of 2.012", 2.012f, 0, {{0, std::sqrt(2.012 * 2.012 - 0.002 * 0.002) - 0.014}, {1, std::sqrt(2.012 * 2.012 - 0.998 * 0.998) - 0.014}}},
      {"a torus: the flat bottom, then the corner", 1, 2, {{1, 1 - 0.015}, {3.9, 1 - 0.015}, {6.25, std::sqrt(1 - 0.498 * 0.498) - 0.015}}},
  };
  for (const Case& c : cases) {
    toolhgt(c.contact, c.rf, 0);
    const double big_r = c.contact + c.rf;
    const float k = height_density();
    EXPECT_NEAR(k, 250000 / (2 * (big_r + 3) * (big_r + 3)), 1e-2) << c.what;
    for (auto [d2, h] : c.heights) {
      float got = 0;
      toolhat(static_cast<float>(d2), 1.0f, got);
      // One entry spans 1 / k (about 0.0003) of the squared distance, which moves the heights
      // asked here by less than 0.0001: the table's own offsets (0.002, 0.014, 0.015) show.
      EXPECT_NEAR(got, h + 1.0, 2e-4) << c.what << " at " << d2;
    }
    // At R exactly 0, beyond it no support, past the table nothing.
    EXPECT_EQ(height_table()[static_cast<std::size_t>(k * big_r * big_r)], 0.0f) << c.what;
    float h = 0;
    toolhat(static_cast<float>(1.5 * big_r * big_r), 0, h);
    EXPECT_EQ(h, kNoSupport) << c.what;
    toolhat(static_cast<float>(3 * (big_r + 3) * (big_r + 3)), 0, h);
    EXPECT_EQ(h, kBeyondTable) << c.what;
    toolhgtx(0, 1e9f, c.rf, c.rf * c.rf, c.contact, 0, h);
    EXPECT_EQ(h, kBeyondTable) << c.what;
  }
  // The direct form.
  float h = 0;
  toolhgtx(1, 1.0f, 2.0f, 4.0f, 1.0f, 10.0f, h);
  EXPECT_FLOAT_EQ(h, 10 + 1 - 0.015f);
  toolhgtx(1, 6.25f, 2.0f, 4.0f, 1.0f, 10.0f, h);
  EXPECT_NEAR(h, 10 + std::sqrt(0.75) - 0.015, 1e-6);
}

TEST(ToolSampling, ToolsOfNoSizeNeverIndexOutsideTheTable) {
  // Radii that make the density infinite or the count negative fill no entry out of range.
  for (auto [c, rf] : {std::pair{0.0f, -3.0f}, {-10.0f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}}) {
    toolhgt(c, rf, 0);
    EXPECT_EQ(height_table().size(), static_cast<std::size_t>(kHeightTableSize));
    float h = 0;
    toolhat(1.0f, 0.0f, h);
  }
  reset_tool_sampling();
}

}  // namespace
