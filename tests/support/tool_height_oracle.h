#pragma once
// An independent answer to "how high does a torus tool stand on these facets": the tool's
// corner-centre circle rests at the highest, over the facets' points p, of p.z plus the tool's
// profile at the horizontal distance D from p to the axis (corner for D <= flat, then
// sqrt(corner^2 - (D - flat)^2) out to flat + corner). The facets are sampled densely: their
// vertices, their edges, a grid over their interior and the circle D = flat, so the answer
// never lies above the true height and falls short of it by the sampling only. Facets holding
// a break (a point of 99999) are left out.
#include <vector>

#include "tests/support/part_model_fixtures.h"

namespace testkit {

constexpr float kOracleNothing = -99999.0f;

struct OracleSampling {
  float edge = 0.01f;      // spacing along edges
  float interior = 0.05f;  // grid spacing over the interior
  int circle = 720;        // points on the circle D = flat
};

// The height at (x, y) for a corner radius (allowance included) and a flat radius;
// kOracleNothing when no point lies under the tool.
float oracle_height(const std::vector<BaseFacet>& facets, float x, float y, float corner, float flat,
                    const OracleSampling& sampling = {});

}  // namespace testkit
