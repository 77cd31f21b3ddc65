#include "tests/support/zlevel_sample.h"

#include <vector>

#include "tests/support/cam_fixtures.h"
#include "tests/support/drill_fixtures.h"
#include "tests/support/level_stream_fixtures.h"
#include "tests/support/part_model_fixtures.h"
#include "tests/support/sample_jobs.h"

namespace testkit {
namespace {

struct Rect {
  float x0, y0, x1, y1;
};

constexpr Rect kBlock{0, 0, 80, 40};
constexpr Rect kPocket{12, 5, 48, 35};
constexpr Rect kIsland{25, 15, 35, 25};
constexpr Rect kSecondPocket{56, 12, 72, 28};
constexpr float kPocketFloor = -8, kSecondFloor = -4, kBottom = -10;
constexpr float kRadius = 3, kCorner = 1, kStepover = 2.5f, kZStep = 2, kTolerance = 0.05f;

BaseFacet flat(const Rect& r, float z) { return polygon_facet({{r.x0, r.y0, z}, {r.x1, r.y0, z}, {r.x1, r.y1, z}, {r.x0, r.y1, z}}); }

// The part's faces as the polyline base holds them: rectangles of the top face round the
// pockets, the island's top and the pocket floors.
std::vector<BaseFacet> faces() {
  const Rect& b = kBlock;
  const Rect& p = kPocket;
  const Rect& q = kSecondPocket;
  const Rect& i = kIsland;
  return {
      flat({b.x0, b.y0, b.x1, p.y0}, 0), flat({b.x0, p.y1, b.x1, b.y1}, 0),
      flat({b.x0, p.y0, p.x0, p.y1}, 0), flat({p.x1, p.y0, q.x0, p.y1}, 0),
      flat({q.x1, p.y0, b.x1, p.y1}, 0), flat({q.x0, p.y0, q.x1, q.y0}, 0),
      flat({q.x0, q.y1, q.x1, p.y1}, 0), flat(i, 0),
      flat({p.x0, p.y0, p.x1, i.y0}, kPocketFloor), flat({p.x0, i.y1, p.x1, p.y1}, kPocketFloor),
      flat({p.x0, i.y0, i.x0, i.y1}, kPocketFloor), flat({i.x1, i.y0, p.x1, i.y1}, kPocketFloor),
      flat(q, kSecondFloor),
  };
}

// The ring of the tool centre at d inside a pocket: a rectangle, counter-clockwise from its
// lower left corner.
void inner_ring(LevelStreamWriter& s, const Rect& r, float d) {
  s.polygon({{r.x0 + d, r.y0 + d}, {r.x1 - d, r.y0 + d}, {r.x1 - d, r.y1 - d}, {r.x0 + d, r.y1 - d}}, 1, kTolerance);
}

// The ring at d round the island: its sides, and quarter circles of radius d round its corners
// as cubic curves, clockwise from the start of its lower side, so that the pocket lies on its
// left as it does for the rings inside the pocket.
void outer_ring(LevelStreamWriter& s, const Rect& r, float d) {
  const float k = 0.5523f * d;
  s.contour().status(1);
  s.curve({{r.x1, r.y0 - d}, {r.x0, r.y0 - d}});
  s.curve({{r.x0, r.y0 - d}, {r.x0 - k, r.y0 - d}, {r.x0 - d, r.y0 - k}, {r.x0 - d, r.y0}});
  s.curve({{r.x0 - d, r.y0}, {r.x0 - d, r.y1}});
  s.curve({{r.x0 - d, r.y1}, {r.x0 - d, r.y1 + k}, {r.x0 - k, r.y1 + d}, {r.x0, r.y1 + d}});
  s.curve({{r.x0, r.y1 + d}, {r.x1, r.y1 + d}});
  s.curve({{r.x1, r.y1 + d}, {r.x1 + k, r.y1 + d}, {r.x1 + d, r.y1 + k}, {r.x1 + d, r.y1}});
  s.curve({{r.x1 + d, r.y1}, {r.x1 + d, r.y0}});
  s.curve({{r.x1 + d, r.y0}, {r.x1 + d, r.y0 - k}, {r.x1 + k, r.y0 - d}, {r.x1, r.y0 - d}});
  s.tolerance(kTolerance);
}

std::string level_stream() {
  LevelStreamWriter s;
  // Corner-centre heights: the floor of each level plus the corner radius.
  for (float floor = -kZStep; floor >= kPocketFloor; floor -= kZStep) {
    s.level(floor + kCorner, 1);
    inner_ring(s, kPocket, kRadius);
    inner_ring(s, kPocket, kRadius + kStepover);
    outer_ring(s, kIsland, kRadius);
    if (floor >= kSecondFloor) {
      inner_ring(s, kSecondPocket, kRadius);
      inner_ring(s, kSecondPocket, kRadius + kStepover);
    }
    s.level_end();
  }
  return s.bytes();
}

std::string parameters() {
  ParameterFile p;
  p.set(2, kZlevelSampleTool).set(3, kCorner).set(4, kRadius).set(7, kStepover).set(9, kTolerance);
  p.set(10, 0.5f).set(18, 10).set(19, kZStep).set(20, 3).set(42, 3).set(79, 1).set(105, 1);
  return p.bytes();
}

}  // namespace

std::map<std::string, std::string> zlevel_sample_files() {
  SampleFiles files;
  add_one_entity_part(files, {kBlock.x0, kBlock.x1, kBlock.y0, kBlock.y1, kBottom, 0}, faces());
  files["zone/outil" + std::to_string(kZlevelSampleTool) + ".mul"] = tool_view_file(0, 0, 0);
  files["tmp/outil.par"] = parameters();
  files["tmp/ugv.bin"] = level_stream();
  files["tmp/ugv.dim"] = "0 80\r\n0 40\r\n";
  return files;
}

}  // namespace testkit
