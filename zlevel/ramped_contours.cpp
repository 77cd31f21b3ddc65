#include "zlevel/ramped_contours.h"

#include <cmath>
#include <vector>

#include "sys/markers.h"
#include "zlevel/curve_geometry.h"
#include "zlevel/geometry_utils.h"
#include "zlevel/level_writing.h"

namespace zlevel {
namespace {

constexpr float kRampTopReached = 0.001f;
constexpr float kRampLinkLead = 0.5f;
constexpr float kSameLoopStart = 0.05f;
constexpr float kClosedGap = 0.1f;

// A point of the flattened contour: its curve and its index among the curve's flattened points.
struct LoopPoint {
  float x = 0.0f, y = 0.0f;
  int curve = 0, index = 0;
};

// A point of the ramp with its height; curve and index name the flattened point that ends the
// segment of the contour on which the point lies.
struct RampPoint {
  float x = 0.0f, y = 0.0f, h = 0.0f;
  int curve = 0, index = 0;
};

// The points of curves first .. last walked backwards from the end of the last: for each
// curve its flattened points from the last down to the second; an open loop ends with the
// first point of curve first, where a closed one ends where it began.
std::vector<LoopPoint> backward_points(const Contour& contour, int first, int last, float tol, bool closed) {
  std::vector<LoopPoint> out;
  std::vector<Point3> points;
  for (int k = last; k >= first; --k) {
    flatten_curve(*contour.get(k), tol, points);
    for (size_t i = points.size(); i > 1; --i)
      out.push_back({points[i - 1].x, points[i - 1].y, k, static_cast<int>(i - 1)});
  }
  if (!closed && !out.empty() && !points.empty()) out.push_back({points[0].x, points[0].y, first, 0});
  return out;
}

// The ramp from the end of the loop backwards, rising by slope per unit of path from z up to
// top at most, once round a closed loop at most and back to the start of an open one at most.
// ramp[0] is the loop's end at z.
std::vector<RampPoint> backward_ramp(const std::vector<LoopPoint>& loop, float z, float top, float slope,
                                     bool closed) {
  std::vector<RampPoint> ramp;
  if (loop.empty()) return ramp;
  float m = z;
  ramp.push_back({loop[0].x, loop[0].y, m, loop[0].curve, loop[0].index});
  const size_t n = loop.size();
  const size_t steps = closed ? n : n - 1;
  for (size_t j = 1; j <= steps; ++j) {
    const LoopPoint& p = loop[(j - 1) % n];
    const LoopPoint& q = loop[j % n];
    const float rise = dist2d(p.x, p.y, q.x, q.y) * slope;
    const float next = m + rise;
    if (next > top) {
      // The top of the ramp lies on this step, on the segment that ends at p.
      const float t = (top - m) / rise;
      ramp.push_back({p.x + t * (q.x - p.x), p.y + t * (q.y - p.y), top, p.curve, p.index});
      break;
    }
    m = next;
    ramp.push_back({q.x, q.y, m, p.curve, p.index});
    if (std::fabs(m - top) <= kRampTopReached) break;
  }
  return ramp;
}

class RampedDepths {
 public:
  // Rounds at depth over curves first .. loop_last, the last round over first .. final_last;
  // closed when curve loop_last ends where curve first starts.
  RampedDepths(PathWriter& out, const Contour& contour, int first, int loop_last, int final_last, bool closed)
      : out_(out), contour_(contour), first_(first), loop_last_(loop_last), final_last_(final_last),
        closed_(closed) {}

  void write(float z, float z_step, float sub_step, const LinkInputs& in, int& first_move, PathEnd& end,
             float slope) {
    if (!(sub_step > 0.0f)) sub_step = 0.0f;
    const float tol = in.tolerance;
    const std::vector<RampPoint> ramp =
        backward_ramp(backward_points(contour_, first_, loop_last_, tol, closed_), z, z + z_step, slope, closed_);
    const float step = sub_step == 0.0f ? z_step : sub_step;
    float m = ramp.empty() ? z : ramp.back().h;
    bool linked = false;
    RampPoint at{};  // where the tool stands after a ride and a round
    while (m > z) {
      float v = m - sub_step;
      if (!(v > z) || sub_step == 0.0f) v = z;
      if (!linked) {
        const RampPoint& top = ramp.back();
        const RampPoint& next = ramp.size() > 1 ? ramp[ramp.size() - 2] : top;
        LinkInputs link = in;
        link.lead_length = kRampLinkLead;
        write_link(out_, link, first_move, end, top.x, top.y, next.x, next.y, m);
      }
      const RampPoint crossing = ride(ramp, linked ? &at : nullptr, m, v);
      linked = true;
      const float previous = m;
      m -= step;
      if (!(m < previous)) break;
      if (v > z) {
        round_to(crossing, v, tol);
        at = crossing;
      }
    }
    const std::vector<Point3> start = control_points(*contour_.get(first_), z);
    if (!linked && !start.empty()) {
      // Nothing to ramp down: a link straight onto the start.
      const Point3& second = start.size() > 1 ? start[1] : start[0];
      write_link(out_, in, first_move, end, start[0].x, start[0].y, second.x, second.y, z);
    }
    std::vector<Point3> points;
    for (int k = first_; k <= final_last_; ++k) {
      flatten_curve(*contour_.get(k), tol, points, z);
      for (size_t i = 0; i + 1 < points.size(); ++i) out_.cut(points[i].x, points[i].y, z);
    }
    if (!points.empty()) out_.cut(points.back().x, points.back().y, z);
    out_.sweep_batch();
    end = out_.end();
    first_move = 0;
  }

 private:
  // Down the ramp from the top (or from the tool's place at height m) to depth v, then on at v
  // to the loop's end; returns where the ramp crossed v.
  RampPoint ride(const std::vector<RampPoint>& ramp, const RampPoint* from, float m, float v) {
    int j = static_cast<int>(ramp.size()) - 1;
    RampPoint previous = ramp.back();
    if (from != nullptr) {
      while (j >= 0 && ramp[static_cast<size_t>(j)].h >= m) --j;
      previous = *from;
    }
    RampPoint crossing{};
    for (; j >= 0; --j) {
      const RampPoint& p = ramp[static_cast<size_t>(j)];
      if (p.h < v) {
        // The crossing lies on the segment from previous to p, the one that previous names.
        const float t = (previous.h - v) / (previous.h - p.h);
        crossing = {previous.x + t * (p.x - previous.x), previous.y + t * (p.y - previous.y), v, previous.curve,
                    previous.index};
        out_.cut(crossing.x, crossing.y, v);
        for (; j >= 0; --j) out_.cut(ramp[static_cast<size_t>(j)].x, ramp[static_cast<size_t>(j)].y, v);
        return crossing;
      }
      out_.cut(p.x, p.y, p.h);
      previous = p;
    }
    return crossing;
  }

  // Round the loop at depth v from its start until the crossing point, which ends the round.
  void round_to(const RampPoint& crossing, float v, float tol) {
    std::vector<Point3> points;
    for (int k = first_; k <= loop_last_; ++k) {
      flatten_curve(*contour_.get(k), tol, points, v);
      for (size_t i = 0; i + 1 < points.size(); ++i) {
        out_.cut(points[i].x, points[i].y, v);
        if (k == crossing.curve && static_cast<int>(i) + 1 == crossing.index) {
          out_.cut(crossing.x, crossing.y, v);
          return;
        }
      }
    }
    if (!points.empty()) out_.cut(points.back().x, points.back().y, v);
  }

  PathWriter& out_;
  const Contour& contour_;
  int first_, loop_last_, final_last_;
  bool closed_;
};

// The last curve of the loop that starts with curve 1.
int entry_loop_end(const Contour& contour, bool search) {
  const int n = contour.count();
  if (!search) return n - 1;
  float fx, fy;
  contour.get(1)->get(0)->get(fx, fy);
  for (int k = n - 1; k > 2; --k) {
    const Courbe& c = *contour.get(k);
    if (c.is_empty()) continue;
    if (std::fabs(c.get(0)->x - fx) <= kSameLoopStart && std::fabs(c.get(0)->y - fy) <= kSameLoopStart) return k - 1;
  }
  return n - 1;
}

// A ramp needs a rising slope and a slice to descend through; anything else is a plunge.
bool ramps(float slope, float z_step) { return slope > 0.0f && z_step > 0.0f; }

// How the end of curves first .. last lies against their start: closed within 0.1 in X and Y,
// near when within the tool's diameter (a gap a link crosses by a straight cut), or apart.
enum class LoopEnds { kClosed, kNear, kApart };

LoopEnds loop_ends(const Contour& contour, int first, int last, float diameter) {
  const Courbe& a = *contour.get(first);
  const Courbe& b = *contour.get(last);
  if (a.is_empty() || b.is_empty()) return LoopEnds::kApart;
  const Point2& p = *a.get(0);
  const Point2& q = *b.get(b.count() - 1);
  if (std::fabs(p.x - q.x) <= kClosedGap && std::fabs(p.y - q.y) <= kClosedGap) return LoopEnds::kClosed;
  return dist2d(p.x, p.y, q.x, q.y) <= diameter ? LoopEnds::kNear : LoopEnds::kApart;
}

// A contour that cannot be ramped is entered by a plunge, at the depths of the level; an open
// one turns back at each depth.
void plunge_into(PathWriter& out, const Contour& contour, float z, float z_step, float sub_step,
                 const LinkInputs& in, int& first_move, PathEnd& end) {
  if (is_closed(contour))
    write_depths_closed(out, contour, z, z_step, sub_step, in, first_move, end);
  else
    write_depths_zigzag(out, contour, z, z_step, sub_step, in, first_move, end);
}

void write_entry(PathWriter& out, const Contour& contour, float z, float z_step, float sub_step,
                 const LinkInputs& in, int& first_move, PathEnd& end, float slope, bool search) {
  if (contour.count() < 2 || contour.get(1)->is_empty()) {
    plunge_into(out, contour, z, z_step, sub_step, in, first_move, end);
    return;
  }
  // The ramp runs back along curves 1 .. L, round them when they close. Curves that end near
  // their start (as the way on into the next offset does) are ridden back to their start, the
  // tool crossing the gap straight to start each round; farther apart, that crossing could
  // leave the material, and the contour is entered by a plunge.
  const int loop_end = entry_loop_end(contour, search);
  const LoopEnds ends = loop_ends(contour, 1, loop_end, in.diameter);
  if (!ramps(slope, z_step) || ends == LoopEnds::kApart) {
    plunge_into(out, contour, z, z_step, sub_step, in, first_move, end);
    return;
  }
  RampedDepths(out, contour, 1, loop_end, contour.count() - 1, ends == LoopEnds::kClosed)
      .write(z, z_step, sub_step, in, first_move, end, slope);
}

}  // namespace

void write_ramp_loop(PathWriter& out, const Contour& contour, float z, const LinkInputs& in, int& first_move,
                     PathEnd& end, float slope, float start_height) {
  if (contour.is_empty()) return;
  if (!(slope > 0.0f) || !is_closed(contour)) {
    write_contour_pass(out, contour, z, in, first_move, end);
    return;
  }
  const float tol = in.tolerance;
  float b = start_height;
  // The points ramped down, cut again at z at the end: up to the end of the segment on which
  // the ramp reaches z, or round to the contour's end when one round does not reach it.
  std::vector<Point3> recut;
  std::vector<Point3> points;
  bool first = true;
  bool reached = false;
  float px = 0.0f, py = 0.0f;
  for (int k = 0; k < contour.count(); ++k) {
    const Courbe& curve = *contour.get(k);
    if (k == 0) {
      const std::vector<Point3> start = control_points(curve, z);
      if (!start.empty()) {
        const Point3& second = start.size() > 1 ? start[1] : start[0];
        write_link(out, in, first_move, end, start[0].x, start[0].y, second.x, second.y, b);
      }
    }
    flatten_curve(curve, tol, points, z);
    for (size_t i = 0; i + 1 < points.size(); ++i) {
      const Point3& p = points[i];
      const float above = b;
      if (!first) b -= dist2d(px, py, p.x, p.y) * slope;
      first = false;
      if (b >= z) {
        recut.push_back(p);
      } else {
        if (above > z) recut.push_back(p);
        b = z;
        reached = true;
      }
      out.cut(p.x, p.y, b);
      px = p.x, py = p.y;
    }
  }
  if (!reached && !points.empty()) recut.push_back(points.back());
  for (const Point3& p : recut) out.cut(p.x, p.y, z);
  out.sweep_batch();
  end = out.end();
}

void write_ramped_depths(PathWriter& out, const Contour& contour, float z, float z_step, float sub_step,
                         const LinkInputs& in, int& first_move, PathEnd& end, float slope) {
  if (contour.is_empty()) return;
  if (!ramps(slope, z_step) || !is_closed(contour)) {
    plunge_into(out, contour, z, z_step, sub_step, in, first_move, end);
    return;
  }
  const int last = contour.count() - 1;
  RampedDepths(out, contour, 0, last, last, true).write(z, z_step, sub_step, in, first_move, end, slope);
}

void write_ramp_entry(PathWriter& out, const Contour& contour, float z, float z_step, float sub_step,
                      const LinkInputs& in, int& first_move, PathEnd& end, float slope) {
  write_entry(out, contour, z, z_step, sub_step, in, first_move, end, slope,
              contour.tolerance() != sys::kChainEnd);
}

void write_ramp_entry_pair(PathWriter& out, const Contour& contour, float z, float z_step, float sub_step,
                           const LinkInputs& in, int& first_move, PathEnd& end, float slope) {
  write_entry(out, contour, z, z_step, sub_step, in, first_move, end, slope, true);
}

}  // namespace zlevel
