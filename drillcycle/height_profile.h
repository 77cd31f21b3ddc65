#pragma once
// The height profile of a drop: the tool's height sampled along the segment from V1 to V2 over
// the section intervals and contacts of the drop plane (kernel_lists.h), with long steps where
// the profile is straight and halved steps where it bends, then simplified.
#include <cstdint>
#include <vector>

namespace drillcycle {

struct ProfilePoint {
  float v = 0, z = 0;
  std::int16_t tag = 0;  // of the interval or contact that holds the tool there
};

struct ProfileInput {
  float v1 = 0, v2 = 0;     // the segment along the drop plane
  float u = 0;              // the drop plane
  float floor_height = 0;   // and the floor switch (kernel_tables.h)
  int floor_switch = 0;
  float flat = 0;           // rf
  // For the contact windows: the farthest a contact of the pieces met holds the tool, the
  // flat radius and the largest contact radius (a flat end rests on a point that far off).
  float reach = 0;
  bool debug = false;
};

// Samples the profile from V1 to V2 into points (their count at most 20000: one more stops
// the run with the "sortie" report); zmax is raised to every height met. A position where
// nothing holds the tool has the floor height with the floor switch on, else 99999.
void profile(const ProfileInput& in, std::vector<ProfilePoint>& points, float& zmax);

// The height at v from the active intervals and contacts (the highest, its tag), before the
// height rules; below -90000 when nothing holds the tool there.
void profint(float v, float& height, std::int16_t& tag);
void profcon(float v, float rf, float& height, std::int16_t& tag);

// The cosine of the angle between P1P2 and P2P3 (1 when the product of their lengths is below
// 0.0001), and the squared deviation of Pc from the chord P0P1 (the vertical offset when the
// chord rises less than 0.001).
float profcos(const ProfilePoint& p1, const ProfilePoint& p2, const ProfilePoint& p3);
float profdist(const ProfilePoint& p0, const ProfilePoint& pc, const ProfilePoint& p1);

// Replaces runs of points by their end points in place while the run stays straight within
// the tolerance (and the span limit): no point above 90000 in a run, at most 100 points, turns
// of at most 0.15 rad between pieces. The first and last points are always kept.
void profsimp(std::vector<ProfilePoint>& points, float tolerance, float span);

// The end of a profile: more than 20000 points stop the run ("sortie"); otherwise simplified
// with tolerance 0.001 and span 2.0, then with the drop's span limit and a tolerance from its
// step t (t below 0.004, else t / 2 + 0.002).
void profend(std::vector<ProfilePoint>& points, float step, float span_limit);

}  // namespace drillcycle
