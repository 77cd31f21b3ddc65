/*
 * Turns an entity file into one flat list of 3-D points in which separators divide the chains.
 * trtcrv opens the file and calls next_entity_points until the end; that reads one entity into the
 * current curve, and discretise_entity cuts it into parameter spans which EntitySampler evaluates
 * through calpoc. The points gather in the buffer of the file-level sampler state, then move to
 * the caller's list with the scale divided out, where squeeze_duplicates joins chains that meet.
 * Factor, tolerance and buffer are shared state, so trtcrv must set them before an entity is
 * sampled, and two runs cannot overlap.
 */
#include "bandraster/curve_sampler.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "bandraster/entity_reader.h"
#include "bandraster/entity_stops.h"
#include "bandraster/entity_store.h"
#include "platform/unit_io.h"
#include "sys/expansion.h"
#include "sys/markers.h"
#include "sys/numbered_units.h"

namespace bandraster {
namespace {

constexpr int kScaleRecord = 100;
constexpr int kPolylineSpans = 1;  // a 3-D polyline after reading, sampled span by span

struct SamplerState {
  float chord_tolerance = 0.005f;
  // A scale record replaces this value, and the replacement holds for the entities that follow
  // until the next scale record or the next trtcrv.
  float factor = 1.0f;
  // Survives from one trtcrv to the next, so the option file is looked up once until
  // reset_curve_sampler clears the flag.
  bool option_checked = false;
  std::vector<CurvePoint> buffer;
} sampler;

// For these types the spans form one chain, and a span's end point is held back because the next
// span starts on it. Type 1 means a polyline here, since next_entity_points has already turned a
// file's type 1 into 6.
bool spans_kept_apart(int type) { return type == kPolylineSpans || type == 2 || type == 9; }

bool is_separator(const CurvePoint& p) { return p[2] > sys::kUndefinedThreshold; }

// int(v) for a count that is capped later; large or undefined values stand for "many".
int count_of(float v) { return v < 1.0e6f ? static_cast<int>(v) : 1000000; }

float distance(const CurvePoint& a, const CurvePoint& b) {
  const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The chord of a circle of radius r whose sagitta is the tolerance e (e / 4 for large radii
// when quarter is set).
float chord_for(float r, float e, bool quarter) {
  // Straight runs end up with this chord: circle_radius3 gives them a radius of 999999, above the
  // limit.
  float c = 20.0f;
  if (!(r > 90000.0f)) {
    const float rr = std::max(std::min(r, 9000.0f), 0.3f);
    const float ee = quarter && rr > 50.0f ? e / 4.0f : e;
    // With r = 10 and e = 0.005 this is 2 * sqrt(100 - 99.900025), about 0.63. The chord grows
    // roughly with the square root of the tolerance, so a quarter of e halves it.
    c = 2.0f * std::sqrt(rr * rr - (rr - ee) * (rr - ee));
  }
  // The floor keeps the divisions by the chord in wanted_points away from zero.
  return std::max(c, 0.02f);
}

// Expects the sampled type, not the file's: 22 has become 1 and 5 has become 4 by the time a span
// is evaluated.
CurvePoint calpoc(int type, float t) {
  CurrentCurve& c = current_curve();
  CurvePoint p;
  switch (type) {
    case 9: p = nurbs_point(c.nurbs, t); break;
    case 4: p = power_point(c.x, c.y, c.z, t); break;
    case kTypeArc: p = evcrb(c.arc, t); break;
    case 1:
    case 2:
    case 6: p = bezier_point(c.x, c.y, c.z, t); break;
    default: entity_fatal("calpoc", "type de courbe % inconnu", {type});
  }
  for (float& v : p) v *= sampler.factor;
  // Tested after the scaling, so a coordinate that overflows through the factor is caught as well.
  if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
    entity_fatal("calpoc", "Invalid point on a curve of type %", {type});
  return p;
}

struct Span {
  float t0, t1;
};

// Sampling of one entity whose data has been read.
class EntitySampler {
 public:
  EntitySampler(int type, std::vector<CurvePoint>& out) : type_(type), out_(out) {}

  // Works in two passes: trial samples over n intervals give the length and the wanted count m,
  // then m evenly spaced points are evaluated afresh and written.
  void span(float t0, float t1) {
    // An empty interval returns before first_ changes, so the next one still counts as the first
    // span.
    if (t1 == t0) return;
    int n = spans_kept_apart(type_) && type_ != 9 ? 4 : 10;
    float length = 0.0f;
    int m = 0;
    std::vector<CurvePoint> samples;
    for (;;) {
      samples.clear();
      const float step = (t1 - t0) / static_cast<float>(n);
      // Starts one step early because the loop adds the step before it evaluates; the first sample
      // falls on t0.
      float t = t0 - step;
      for (int k = 0; k <= n; ++k) {
        t += step;
        samples.push_back(calpoc(type_, t));
      }
      m = wanted_points(samples, sampler.chord_tolerance, length);
      // The trial repeats while more points are wanted than it had intervals. As m > n here, n
      // rises each time, for example from 10 to 40, and the loop ends once n passes 94.
      if (m <= n || n > 94) break;
      n = std::min(m, 98);
    }
    m = std::min(m, 500);
    // The first span of a chain is kept however short it is, since no length is below 0. Later
    // spans, and those of unchained types, are dropped below 0.003.
    const float tolerance = first_ && spans_kept_apart(type_) ? 0.0f : 0.003f;
    first_ = false;
    if (length < tolerance) {
      // The held end of the previous span is written now: the next span starts at the far end of
      // the dropped one, so it would not supply that point.
      put_back();
      return;
    }
    // The held point is dropped, not written, because this span's own first point takes its place.
    held_ = false;
    for (int k = 0; k < m; ++k) {
      // wanted_points returns at least 2, so the divisor is not zero. Computing t from k avoids
      // the rounding that the repeated additions of the trial pass build up.
      const float t = t0 + static_cast<float>(k) * (t1 - t0) / static_cast<float>(m - 1);
      const CurvePoint p = calpoc(type_, t);
      if (k == m - 1 && spans_kept_apart(type_)) {
        held_ = true;
        held_point_ = p;
      } else {
        out_.push_back(p);
      }
    }
    any_ = true;
    if (!spans_kept_apart(type_)) separator();
  }

  // Must follow the last span of an entity; without it a chain would lose its end point and its
  // separator.
  void finish() {
    if (!spans_kept_apart(type_)) return;
    put_back();
    if (any_) separator();
  }

 private:
  void put_back() {
    if (held_) out_.push_back(held_point_);
    held_ = false;
  }
  void separator() { out_.push_back({kCurveSeparator, kCurveSeparator, kCurveSeparator}); }

  int type_;
  std::vector<CurvePoint>& out_;
  bool first_ = true;
  bool held_ = false;
  bool any_ = false;
  CurvePoint held_point_{};
};

void discretise_entity(int count, int type) {
  CurrentCurve& c = current_curve();
  std::vector<Span> spans;
  int sampled = type;
  switch (type) {
    case kTypeArc: {
      int t = type;
      const int a = licorb(kEntityUnit, count, 1, t, 0.0f);
      float t0 = 0, t1 = 1;
      block_range(a, t0, t1);
      spans.push_back({t0, t1});
      break;
    }
    case 22:
    case 2: {
      int t = type;
      licorb(kEntityUnit, count, 1, t, 0.0f);
      sampled = type == 22 ? kPolylineSpans : 2;
      break;
    }
    case 4:
    case 6: {
      int t = type;
      licorb(kEntityUnit, count, 1, t, 0.0f);
      spans.push_back({0.0f, 1.0f});
      break;
    }
    case 5: {
      int t = type;
      licorb(kEntityUnit, count, 1, t, 0.0f);
      // The coefficients are evaluated as type 4, but over the curve's own range instead of 0..1.
      sampled = 4;
      spans.push_back({c.t0, c.t1});
      break;
    }
    case 9: {
      int t = type;
      licorb(kEntityUnit, count, 1, t, 0.0f);
      const NurbsCurve& n = c.nurbs;
      // One span for each knot interval, clipped to the curve's range; repeated knots give b <= a
      // and drop out. Knots 0 0 0 1 2 2 2 with the range 0.5..2 give the spans 0.5..1 and 1..2.
      for (std::size_t i = 0; i + 1 < n.knots.size(); ++i) {
        const float a = std::max(n.knots[i], n.t0), b = std::min(n.knots[i + 1], n.t1);
        if (b > a) spans.push_back({a, b});
      }
      break;
    }
    default:
      // Nothing is read; the evaluation refuses the type.
      spans.push_back({0.0f, 1.0f});
      break;
  }

  EntitySampler sampler_of(sampled, sampler.buffer);
  if (sampled == kPolylineSpans || sampled == 2) {
    // Each pair of consecutive points is a straight 2-point curve over 0..1.
    const std::vector<float> px = c.px, py = c.py, pz = c.pz;
    for (std::size_t i = 0; i + 1 < px.size(); ++i) {
      // Overwrites the current curve's control points; calpoc takes them as a Bezier curve of two
      // points, which is the straight line between them.
      c.x = {px[i], px[i + 1]};
      c.y = {py[i], py[i + 1]};
      c.z = {pz[i], pz[i + 1]};
      sampler_of.span(0.0f, 1.0f);
    }
  } else {
    for (const Span& s : spans) sampler_of.span(s.t0, s.t1);
  }
  sampler_of.finish();
  // Has to come after the last evaluation, because calpoc reads the arc's block through c.arc.
  if (type == kTypeArc) libblc(c.arc);
}

// Reads the next entity and samples it into the buffer; end := 1 at the end of the file.
void next_entity_points(float scale, int& end) {
  int count = 0, rows = 0, type = 0;
  float value = 0.0f;
  li15(count, rows, type, value, end);
  // Several scale records may follow each other. Each starts again from scale, so the last one
  // counts: scale 2 with records 3 and 5 gives the factor 10.
  while (end == 0 && type == kScaleRecord) {
    float v = 1.0f;
    lirels(kEntityUnit, &v, 1);
    sampler.factor = scale * v;
    li15(count, rows, type, value, end);
  }
  if (end != 0) return;
  if (type == 1) type = 6;
  discretise_entity(count, type);
}

std::string left_justified(std::string_view name) {
  const std::size_t first = name.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string() : std::string(name.substr(first));
}

}  // namespace

int trtcrv(float scale, std::string_view name, int capacity, std::vector<CurvePoint>& points, float tolerance) {
  if (!sampler.option_checked) {
    nurbsopt_check();
    sampler.option_checked = true;
  }
  points.clear();
  sampler.chord_tolerance = tolerance;
  int ierr = 0;
  sys::ouvseq(kEntityUnit, left_justified(name), 1, ierr);
  if (ierr != 0) {
    platform::close_unit(kEntityUnit, platform::CloseStatus::keep, platform::Handle::all);
    return kCurvesNotOpened;
  }
  int status = kCurvesRead;
  sampler.factor = scale;
  // Adding a point past capacity - 10 triggers the squeeze, and the list counts as full unless
  // that brings it below capacity - 20. With capacity 100 the 91st point triggers it, and 80 or
  // more points left end the reading.
  const std::size_t room = capacity > 20 ? static_cast<std::size_t>(capacity - 20) : 0;
  for (bool full = false; !full;) {
    sampler.buffer.clear();
    int end = 0;
    next_entity_points(scale, end);
    if (end != 0) break;
    for (const CurvePoint& q : sampler.buffer) {
      // The list is squeezed when it nears its end; it is full when that does not make room.
      if (points.size() + 1 > static_cast<std::size_t>(std::max(capacity - 10, 0))) {
        squeeze_duplicates(points);
        if (points.size() + 1 > room) {
          status = kCurvesListFull;
          full = true;
          break;
        }
      }
      // The division takes out the caller's scale but leaves a scale record in effect: with scale
      // 2 and a record of 3, a coordinate 1 becomes 6 and is stored as 3.
      if (std::fabs(q[2]) >= sys::kUndefinedThreshold)
        points.push_back(q);
      else
        points.push_back({q[0] / scale, q[1] / scale, q[2] / scale});
    }
  }
  // Lists of 10 entries or fewer, separators included, keep their separators even where chains
  // meet.
  if (points.size() > 10) squeeze_duplicates(points);
  platform::close_unit(kEntityUnit, platform::CloseStatus::keep, platform::Handle::all);
  return status;
}

int trtcrv_fine(float scale, std::string_view name, int capacity, std::vector<CurvePoint>& points) {
  return trtcrv(scale, name, capacity, points, 0.001f);
}

void nurbsopt_check() {
  std::string resolved(200, ' ');
  int status = 0;
  sys::rechfic("?CFG/nurbsopt.dat", resolved, status);
  set_nurbs_option(status == 0 ? 1 : 0);
}

// A, B, separator, B, C becomes A, B, C: the separator and the first B go, and the second B is
// copied on the next turn. The first entry seeds the kept list and the last is copied without a
// test.
void squeeze_duplicates(std::vector<CurvePoint>& points) {
  const std::size_t n = points.size();
  if (n < 2) return;
  std::vector<CurvePoint> kept = {points[0]};
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const CurvePoint& next = points[i + 1];
    // The kept list can be empty here, because an earlier join may have removed its single point.
    if (is_separator(points[i]) && !kept.empty()) {
      const CurvePoint& last = kept.back();
      if (std::fabs(next[0] - last[0]) <= 0.001f && std::fabs(next[1] - last[1]) <= 0.001f &&
          std::fabs(next[2] - last[2]) <= 0.001f) {
        kept.pop_back();
        continue;
      }
    }
    kept.push_back(points[i]);
  }
  kept.push_back(points[n - 1]);
  points = std::move(kept);
}

// Takes the larger of two estimates: the whole length in chords of the tightest radius, and the
// densest local need. Expects at least three samples, otherwise no radius is measured.
int wanted_points(const std::vector<CurvePoint>& p, float e, float& length) {
  const std::size_t n = p.size() - 1;
  float smallest = 1.0e30f, need = 0.0f, d2 = 0.0f;
  length = 0.0f;
  for (std::size_t i = 0; i + 2 <= n; ++i) {
    const float r = circle_radius3(p[i], p[i + 1], p[i + 2]);
    smallest = std::min(smallest, r);
    const float c = chord_for(r, e, true);
    const float d1 = distance(p[i], p[i + 1]);
    d2 = distance(p[i + 1], p[i + 2]);
    length += d1;
    // The mean of the two steps in chords, times n: the count if the whole span were as demanding
    // as this place. Steps of 1, a chord of 0.5 and n = 10 give 20.
    need = std::max(need, (d1 + d2) / c / 2.0f * static_cast<float>(n));
  }
  // The loop adds the first side of each triple, so the last side of the polygon is still missing.
  length += d2;
  const float c = chord_for(smallest, e, false);
  // A length of 10 with a chord of 0.63 gives 15 + 2 = 17 points.
  int m = std::max(count_of(length / c) + 2, 2);
  if (static_cast<float>(m) < need) m = count_of(need);
  if (length / 2.0f > distance(p[0], p[n - 1]) && m == 2 && length > 0.01f) length = 0.01f;
  return m;
}

void surface_point_stub(int, float, float, CurvePoint&) {}

void reset_curve_sampler() { sampler = SamplerState{}; }

}  // namespace bandraster
