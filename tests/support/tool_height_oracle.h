#pragma once
// An exact drop of a torus tool onto facets, in double precision, to check the tool heights
// of the CAM library against. The tool is a tube of radius `corner` around a flat disc of
// radius `flat` (flat 0: a ball, corner 0: a flat end); its height is that of the circle of
// corner centres. It rests at the highest of three kinds of contact:
//  - vertex: the point's z plus the tool's profile at the point's horizontal distance D from
//    the axis (corner for D <= flat, sqrt(corner^2 - (D - flat)^2) out to flat + corner);
//  - edge: the highest such position along each edge, where z plus the profile is concave in
//    the edge's parameter, so a golden-section search finds it;
//  - facet: where the tool's normal is the facet's, the support point axis - flat h - corner n
//    (n the upward unit normal, h its horizontal direction), when it lies inside the facet.
// The facets are closed polygons as the base stores them; a point of 99999 breaks a facet into
// polygons that count together (even-odd) for its interior.
#include <vector>

#include "tests/support/part_model_fixtures.h"

namespace testkit {

constexpr double kDropNothing = -99999.0;

struct DropTool {
  double corner = 0;  // corner radius, allowance included
  double flat = 0;    // radius of the flat disc
  // The corner radius taken at vertices and edges instead, when not below 0: the tool that
  // meets edges as spheres of that radius and facets as itself.
  double edge_corner = -1;
};

enum class Contact { none, vertex, edge, facet };

struct Drop {
  double z = kDropNothing;
  Contact contact = Contact::none;
};

// The height of the tool with its axis at (x, y); kDropNothing when nothing lies under it.
Drop exact_drop(const std::vector<BaseFacet>& facets, double x, double y, const DropTool& tool);

// Whether a point of some edge lies at a horizontal distance from the axis at (x, y) above
// inner and at most outer.
bool edge_in_band(const std::vector<BaseFacet>& facets, double x, double y, double inner, double outer);

}  // namespace testkit
