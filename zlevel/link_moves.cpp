#include "zlevel/link_moves.h"

#include <cmath>
#include <vector>

#include "cam/tool_heights.h"
#include "sys/markers.h"
#include "zlevel/bezier.h"
#include "zlevel/curve_geometry.h"
#include "zlevel/geometry_utils.h"
#include "zlevel/stock_grid.h"

namespace zlevel {
namespace {

constexpr float kSameStart = 0.01f;     // a link shorter than this in X and Y writes nothing
constexpr float kPlungeStart = 10.0f;   // height above the cut from which a plunge is swept
constexpr float kPartSampleStep = 1.0f;

// The stock height of a link over the segment: the highest stock within the query radius, the
// corner radius and a Z step above it; a cut depth above the level when there is no stock.
float stock_link_height(float x1, float y1, float x2, float y2, float radius, const LinkInputs& in, float z) {
  const float h = max_height_along(x1, y1, x2, y2, radius) + in.corner_radius + in.z_step;
  return std::fabs(h) > sys::kUndefinedThreshold ? z + in.corner_radius + in.z_step : h;
}

// The highest of z and the part heights sampled along the segment, its first sample left out.
float part_height_along(float x1, float y1, float x2, float y2, float allowance, float z) {
  float step = kPartSampleStep;
  std::vector<cam::ToolPoint> points;
  int count = 0;
  cam::zoutsg(x1, y1, x2, y2, allowance, step, points, count);
  float k = z;
  for (int i = 1; i < count; ++i)
    if (points[static_cast<size_t>(i)].z > k) k = points[static_cast<size_t>(i)].z;
  return k;
}

class Link {
 public:
  Link(PathWriter& out, const LinkInputs& in, PathEnd& end, float x0, float y0, float x1, float y1, float z)
      : out_(out), in_(in), end_(end), x0_(x0), y0_(y0), z_(z) {
    sx_ = x1 - x0, sy_ = y1 - y0;
    unit2(sx_, sy_);
    const float l = in.lead_length;
    ax_ = x0 - l * sx_, ay_ = y0 - l * sy_;
    bx_ = end.x + l * end.dx, by_ = end.y + l * end.dy;
    query_radius_ = in.tool_radius - in.grid_step;
  }

  void write(int& first_move) {
    estimate_stock();
    lowest_ = std::fmin(z_, end_.z);
    if (first_move != 0) {
      if (in_.first_level != 0)
        descend_from_safety();
      else
        enter_level();
      first_move = 0;
      return;
    }
    link_contours();
  }

 private:
  // The stock under the lead-out end and the lead-in start, unless this is the first level or
  // the path already stands on the start.
  void estimate_stock() {
    if (in_.first_level == 0 && !(end_.x == x0_ && end_.y == y0_)) {
      if (!estimate_over(bx_, by_, ax_, ay_)) {
        end_.z = z_;
        long_enough_ = false;
      }
    } else {
      end_.z = z_;
    }
  }

  bool estimate_over(float px, float py, float qx, float qy) {
    float a1, b1, a2, b2;
    if (shorten_segment(px, py, qx, qy, a1, b1, a2, b2, 3.0f * in_.grid_step,
                        in_.tool_radius - in_.corner_radius) == 0)
      return false;
    height_ = stock_link_height(a1, b1, a2, b2, query_radius_, in_, z_);
    estimated_ = true;
    height_known_ = true;
    return true;
  }

  // Whether a link of length d over part heights k must leave the material; without a stock
  // height only the part decides.
  bool must_retract(float d, float k) const {
    return long_enough_ && d > in_.diameter &&
           (k > lowest_ || (height_known_ && std::fabs(height_ - in_.z_step - lowest_) > in_.z_step / 2.0f));
  }

  // The link height without a stock estimate: over the part, or at the lower end.
  float part_link_height(float k) const { return k > lowest_ ? k + in_.approach_height : lowest_; }

  // The lead-in arc from its start above the lead-in point, and the contour start.
  void lead_in() {
    write_lead_arc(out_, x0_, y0_, z_, in_.lead_length, sx_, sy_, kLeadIn, in_.tolerance);
    out_.point(x0_, y0_, z_, kCodeApproach);
  }

  void plunge_sweep(float from_z) const { sweep_segment(x0_, y0_, from_z, x0_, y0_, z_, out_.cutter()); }

  // The descent from the link height h onto the lead-in start, a lead length above the cut. A
  // rapid move goes into no material: where the stock there stands above the tool at its end,
  // the rapid stops an approach height above the stock and the tool goes on down at feed.
  void descend_to_lead_in(float h) {
    const float entry = z_ + in_.lead_length;
    const float stock = max_height_under_tool(ax_, ay_, query_radius_);
    if (std::fabs(stock) > sys::kUndefinedThreshold || !(stock + in_.corner_radius > entry)) {
      out_.point(ax_, ay_, entry, kCodeLink);
      return;
    }
    const float slow = stock + in_.corner_radius + in_.approach_height;
    if (slow < h) out_.point(ax_, ay_, slow, kCodeLink);
    out_.point(ax_, ay_, entry, kCodeApproach);
  }

  void descend_from_safety() {
    const float safe = z_ + in_.safety_distance, approach = z_ + in_.approach_height;
    out_.separator(kCodeBreak);
    out_.point(ax_, ay_, safe, kCodeLink);
    out_.point(ax_, ay_, approach, kCodeLink);
    sweep_segment(x0_, y0_, safe, x0_, y0_, approach, out_.cutter());
    out_.point(ax_, ay_, z_ + in_.lead_length, kCodeApproach);
    lead_in();
    plunge_sweep(z_ + kPlungeStart);
  }

  // The first contour of a later level: from the end of the previous level.
  void enter_level() {
    const float ex = in_.level_end_x, ey = in_.level_end_y;
    height_ = stock_link_height(ex, ey, ax_, ay_, query_radius_, in_, z_);
    height_known_ = true;
    const float d = dist2d(ex, ey, x0_, y0_);
    const float k = part_height_along(bx_, by_, ax_, ay_, in_.top_offset, z_);
    if (must_retract(d, k)) {
      const float ext = in_.previous_extension;
      write_lead_arc(out_, end_.x, end_.y, end_.z, ext, end_.dx, end_.dy, kLeadOut, in_.tolerance);
      float h = height_;
      if (ext + end_.z > h) h = ext + end_.z;
      if (k > h) h = k + in_.approach_height;
      const float entry = z_ + in_.lead_length;
      out_.point(ex, ey, h, kCodeLink);
      out_.separator(kCodeBreak);
      out_.point(ax_, ay_, h, kCodeLink);
      descend_to_lead_in(h);
      sweep_segment(x0_, y0_, h, x0_, y0_, entry, out_.cutter());
      out_.point(ax_, ay_, entry, kCodeApproach);
      lead_in();
      plunge_sweep(z_ + kPlungeStart);
      return;
    }
    // A direct drop: the sweep follows the moves written, down onto the start.
    out_.separator(kCodeBreak);
    if (z_ < end_.z) out_.point(x0_, y0_, end_.z, kCodeCut);
    out_.point(x0_, y0_, z_, kCodeCut);
    plunge_sweep(std::fmax(end_.z, z_));
  }

  // A later contour of the level.
  void link_contours() {
    if (std::fabs(end_.x - x0_) <= kSameStart && std::fabs(end_.y - y0_) <= kSameStart) return;
    // On the first level the stock estimate was left out; the grid gives it here where the
    // segment between the leads holds one, so that over the material the choice between a
    // retract and a straight cut rests on the stock as on later levels. A segment too short
    // for it leaves the choice to the part, as the first level has it.
    const bool first_level = in_.first_level != 0;
    if (first_level && !estimated_) estimate_over(bx_, by_, ax_, ay_);
    const float d = dist2d(end_.x, end_.y, x0_, y0_);
    const float k = part_height_along(bx_, by_, ax_, ay_, in_.top_offset, z_);
    if (must_retract(d, k)) {
      if (!estimated_)
        height_ = part_link_height(k);
      else if (k > height_)
        height_ = k + in_.approach_height;
      retract(d, height_);
      return;
    }
    if (estimated_ && !estimate_over(end_.x, end_.y, x0_, y0_) && !first_level) long_enough_ = false;
    const float k1 = part_height_along(end_.x, end_.y, x0_, y0_, in_.top_offset, z_);
    if (must_retract(d, k1)) {
      if (!estimated_) height_ = part_link_height(k1);
      retract(d, height_);
      return;
    }
    out_.point(end_.x, end_.y, end_.z, kCodeCut);
    out_.point(x0_, y0_, z_, kCodeCut);
    sweep_segment(end_.x, end_.y, end_.z, x0_, y0_, z_, out_.cutter());
  }

  // Lead-out, rise over the stock at h, cross, descend and lead in.
  void retract(float d, float h) {
    const float l = in_.lead_length;
    float m = in_.arc_size;
    if (!(2.0f * m < d - 2.0f * l)) m = (d - 2.0f * l) / 2.0f;
    if (!(m > 0.0f)) m = 0.0f;
    const float lx = end_.x, ly = end_.y, lz = end_.z;
    write_lead_arc(out_, lx, ly, lz, l, end_.dx, end_.dy, kLeadOut, in_.tolerance);
    out_.point(bx_, by_, lz + l, kCodeLink);
    if (lz + l < h)
      out_.point(bx_, by_, h, kCodeLink);
    else
      h = lz + l + in_.z_step;
    float ux = ax_ - bx_, uy = ay_ - by_;
    unit2(ux, uy);
    write_lead_arc(out_, bx_, by_, h + m, m, ux, uy, kRiseIntoLink, in_.tolerance);
    out_.point(bx_ + m * ux, by_ + m * uy, h + m, kCodeLink);
    sweep_segment(lx, ly, lz, lx, ly, h, out_.cutter());
    out_.point(ax_ - m * ux, ay_ - m * uy, h + m, kCodeLink);
    write_lead_arc(out_, ax_, ay_, h + m, m, ux, uy, kDescentOutOfLink, in_.tolerance);
    out_.point(ax_, ay_, h, kCodeLink);
    descend_to_lead_in(h);
    write_lead_arc(out_, x0_, y0_, z_, l, sx_, sy_, kLeadIn, in_.tolerance);
    sweep_segment(lx, ly, h, x0_, y0_, h, out_.cutter());
    out_.point(x0_, y0_, z_, kCodeApproach);
    plunge_sweep(h);
  }

  PathWriter& out_;
  const LinkInputs& in_;
  PathEnd& end_;
  float x0_, y0_, z_;
  float sx_ = 0.0f, sy_ = 0.0f;  // start direction
  float ax_ = 0.0f, ay_ = 0.0f;  // start of the lead-in arc
  float bx_ = 0.0f, by_ = 0.0f;  // end of the lead-out arc
  float query_radius_ = 0.0f;
  float lowest_ = 0.0f;          // the lower of the cut and the end of the path
  float height_ = 0.0f;          // link height from the stock
  bool estimated_ = false;
  bool height_known_ = false;    // height_ holds a height from the stock
  bool long_enough_ = true;
};

}  // namespace

void write_lead_arc(PathWriter& out, float x, float y, float z, float d, float ux, float uy, LeadArc kind,
                    float tol) {
  if (!(d > 0.0f)) return;
  Point3 s, e, t0, t1;
  int code = kCodeLink;
  switch (kind) {
    case kLeadIn:
      s = {x - d * ux, y - d * uy, z + d}, t0 = {0, 0, -1}, e = {x, y, z}, t1 = {ux, uy, 0};
      code = kCodeApproach;
      break;
    case kLeadOut:
      s = {x, y, z}, t0 = {ux, uy, 0}, e = {x + d * ux, y + d * uy, z + d}, t1 = {0, 0, 1};
      code = kCodeCut;
      break;
    case kRiseIntoLink:
      s = {x, y, z - d}, t0 = {0, 0, 1}, e = {x + d * ux, y + d * uy, z}, t1 = {ux, uy, 0};
      break;
    case kDescentOutOfLink:
      s = {x - d * ux, y - d * uy, z}, t0 = {ux, uy, 0}, e = {x, y, z - d}, t1 = {0, 0, -1};
      break;
  }
  const Point3 frame[4] = {s - t0, s, e, e + t1};
  Point3 ctrl[4];
  cubic_from_tangents(frame, ctrl, d / 2.0f, d / 2.0f);
  std::vector<Point3> points;
  flatten_bezier(3, ctrl, points, tol);
  for (size_t i = 1; i + 1 < points.size(); ++i) out.point(points[i].x, points[i].y, points[i].z, code);
}

int shorten_segment(float x1, float y1, float x2, float y2, float& a1, float& b1, float& a2, float& b2,
                    float inset, float min_length) {
  const float l = dist2d(x1, y1, x2, y2);
  if (!(2.0f * min_length < l - 2.0f * inset)) return 0;
  const float ux = (x2 - x1) / l, uy = (y2 - y1) / l;
  a1 = x1 + inset * ux, b1 = y1 + inset * uy;
  a2 = x1 + (l - inset) * ux, b2 = y1 + (l - inset) * uy;
  return 1;
}

void write_link(PathWriter& out, const LinkInputs& in, int& first_move, PathEnd& end, float x0, float y0,
                float x1, float y1, float z) {
  Link(out, in, end, x0, y0, x1, y1, z).write(first_move);
}

}  // namespace zlevel
