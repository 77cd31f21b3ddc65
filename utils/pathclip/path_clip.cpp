/*
 * Cuts a pass where its line meets the contours. crossings() gathers the cuts through
 * segment_cut(), sorts them and leaves an even number, since they are read in pairs as the ends of
 * inside stretches. clip_pass() picks the inside, outside or copying variant; the first two turn
 * the pairs into intervals for clip_segments(), which walks the pass and takes heights from
 * droite(). The walk relies on s rising along the pass.
 */
#include "utils/pathclip/path_clip.h"

#include <algorithm>
#include <cmath>

#include "platform/unit_io.h"

namespace pathclip {
namespace {

constexpr float kOnLine = 0.001f;
constexpr float kFlat = 0.0001f;
constexpr float kSameCrossing = 0.0005f;

struct Interval {
  float lo, hi;
  // Cleared when the stretch's end is written. With pass points 0, 8, 10 and a stretch from 2 to
  // 8, the segment from 8 to 10 still touches it and would write the end again.
  bool open;
};

Record at(int direction, float line, float s, float z) {
  return direction == 1 ? Record{line, s, z} : Record{s, line, z};
}

// The stretches [lo, hi] of the line given by the paired ends, in order, each marked open
// unless it lies wholly before or after the pass.
std::vector<Interval> intervals(const std::vector<float>& ends, const Pass& pass) {
  std::vector<Interval> out;
  const float first = pass.s.front(), last = pass.s.back();
  for (std::size_t k = 0; k + 1 < ends.size(); k += 2)
    out.push_back({ends[k], ends[k + 1], !(ends[k + 1] < first || ends[k] > last)});
  return out;
}

// A stretch is written piecemeal: the segment where it begins adds the cut, a covered one its
// first point, the closing one its first point, the cut and a separator. Points 1.5, 3, 4.5 and a
// stretch from 2 to 4 give 2, 3, 4.
void clip_segments(std::vector<Interval>& spans, std::size_t first, std::size_t last, int direction,
                   const Pass& pass, std::vector<Record>& out) {
  const std::size_t n = pass.s.size();
  for (std::size_t u = first; u <= last && u + 1 < n; ++u) {
    const float a = pass.s[u], b = pass.s[u + 1];
    const float za = pass.z[u], zb = pass.z[u + 1];
    const bool last_segment = u + 2 == n;
    for (Interval& span : spans) {
      if (!span.open || span.lo > b || span.hi < a) continue;
      if (span.lo >= a && span.hi > b) {
        // Begins in this segment and goes on.
        out.push_back(at(direction, pass.line, span.lo, droite(a, za, b, zb, span.lo)));
        if (last_segment) {
          out.push_back(at(direction, pass.line, b, zb));
          out.push_back(kSeparatorRecord);
        }
        break;
      }
      if (span.lo < a && span.hi > b) {
        // Covers the segment.
        out.push_back(at(direction, pass.line, a, za));
        if (last_segment) {
          out.push_back(at(direction, pass.line, b, zb));
          out.push_back(kSeparatorRecord);
        }
        continue;
      }
      // A piece cut from a single segment gets a separator in front too, so two such pieces in a
      // row have two separators between them.
      if (span.lo >= a) {
        // Lies within the segment.
        out.push_back(kSeparatorRecord);
        out.push_back(at(direction, pass.line, span.lo, droite(a, za, b, zb, span.lo)));
        out.push_back(at(direction, pass.line, span.hi, droite(a, za, b, zb, span.hi)));
        out.push_back(kSeparatorRecord);
      } else {
        // Ends in this segment.
        out.push_back(at(direction, pass.line, a, za));
        out.push_back(at(direction, pass.line, span.hi, droite(a, za, b, zb, span.hi)));
        out.push_back(kSeparatorRecord);
      }
      span.open = false;
    }
  }
}

void clip_inside(const std::vector<float>& values, int direction, const Pass& pass, std::vector<Record>& out) {
  std::vector<Interval> spans = intervals(values, pass);
  const std::vector<float>& s = pass.s;
  const std::size_t n = s.size();
  // From the point before the first one past the first crossing, to the point after the last
  // one before the last crossing.
  std::size_t p = 0;
  while (p < n && !(s[p] > values.front())) ++p;
  // With points 0, 1.5, 3, 4.5, 6, 7.5, 9 and crossings 2 and 8, p is 2 and first is 1, the
  // segment from 1.5 to 3; q is 6, capped to 5, the segment from 7.5 to 9.
  const std::size_t first = p == 0 ? 0 : p - 1;
  std::size_t q = n;
  while (q > 0 && !(s[q - 1] < values.back())) --q;
  const std::size_t last = std::min(q, n - 2);  // q is one past the last point below
  clip_segments(spans, first, last, direction, pass, out);
}

void clip_outside(const std::vector<float>& values, int direction, const Pass& pass, std::vector<Record>& out) {
  std::vector<float> ends;
  ends.reserve(values.size() + 2);
  // The added ends shift the pairing to the gaps: crossings 2 and 8 give the stretches -99999 to 2
  // and 8 to 99999.
  ends.push_back(-kBeyond);
  ends.insert(ends.end(), values.begin(), values.end());
  ends.push_back(kBeyond);
  std::vector<Interval> spans = intervals(ends, pass);
  clip_segments(spans, 0, pass.s.size() - 2, direction, pass, out);
}

void copy_pass(int direction, const Pass& pass, std::vector<Record>& out) {
  for (std::size_t i = 0; i < pass.s.size(); ++i) out.push_back(at(direction, pass.line, pass.s[i], pass.z[i]));
  out.push_back(kSeparatorRecord);
}

}  // namespace

bool segment_cut(float x1, float y1, float x2, float y2, float line, float& value) {
  // With the line at 5, a vertex (5, 5) moves to 5.001: the side from (0, 0) is cut at about
  // 4.999, the side to (10, 0) now lies wholly beyond. A side along the line has both ends moved
  // and gives nothing.
  if (std::fabs(x1 - line) < kOnLine) x1 = line + kOnLine;
  if (std::fabs(x2 - line) < kOnLine) x2 = line + kOnLine;
  if ((x1 < line && x2 < line) || (x1 > line && x2 > line)) return false;
  if (std::fabs(x2 - x1) < kFlat) return false;
  value = y1 + (line - x1) / (x2 - x1) * (y2 - y1);
  return true;
}

bool crossings(const Contours& contours, int direction, float line, std::vector<float>& values) {
  values.clear();
  const std::vector<float>& across = direction == 1 ? contours.x : contours.y;
  const std::vector<float>& along = direction == 1 ? contours.y : contours.x;
  int begin = 0;
  for (int end : contours.ends) {
    // The last point is not joined to the first, so a contour closes only by repeating its first
    // point.
    for (int j = begin; j + 1 < end; ++j) {
      float v;
      if (!segment_cut(across[j], along[j], across[j + 1], along[j + 1], line, v)) continue;
      if (values.size() == static_cast<std::size_t>(kMaxCrossings)) return false;
      values.push_back(v);
    }
    begin = end;
  }
  // Cuts of all contours are sorted together, so an island from 4 to 6 in a contour from 2 to 8
  // leaves the stretches 2 to 4 and 6 to 8.
  std::sort(values.begin(), values.end());
  std::size_t kept = 0;
  for (std::size_t i = 0; i < values.size(); ++i)
    if (i + 1 == values.size() || std::fabs(values[i + 1] - values[i]) > kSameCrossing) values[kept++] = values[i];
  // A line that touches a contour without crossing it back leaves one value unpaired.
  if (kept % 2 != 0) --kept;
  values.resize(kept);
  return true;
}

float droite(float a1, float z1, float a2, float z2, float a) {
  if (std::fabs(a2 - a1) < kFlat) {
    platform::write_list(platform::kConsoleUnit, {" erreur dans subroutine droite"});
    return z1;
  }
  return z1 + (z2 - z1) / (a2 - a1) * (a - a1);
}

void clip_pass(const std::vector<float>& values, bool inverse, int direction, const Pass& pass,
               std::vector<Record>& out) {
  // The clipping helpers rely on this: they subtract 2 from an unsigned point count.
  if (pass.s.size() < 2) return;
  if (inverse) {
    if (values.empty()) {
      copy_pass(direction, pass, out);
    } else {
      clip_outside(values, direction, pass, out);
    }
  } else if (!values.empty()) {
    clip_inside(values, direction, pass, out);
  }
}

}  // namespace pathclip
