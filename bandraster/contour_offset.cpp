/*
 * Offsets closed contours by a distance and merges the results into one set of contours. cur11s
 * drives it: gather_offsets splits the input at the separators and sends the contours through
 * offset_contour, then merge_offsets cuts the offsets where they cross each other and chains the
 * parts that bound the result. One offset is the work of ContourOffset, which builds a raw
 * outline, keeps the crossings at full distance, cuts their list into pieces and chains these into
 * loops. A chain that will not close makes either level retry with a larger distance, and the
 * program stops once the retries are used up.
 */
#include "bandraster/contour_offset.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "bandraster/contour_arcs.h"
#include "bandraster/contour_index.h"
#include "bandraster/contour_sorts.h"
#include "bandraster/contour_tests.h"
#include "platform/console.h"

namespace maths {
namespace {

constexpr float kFarAway = 10000000.0f;
constexpr Point2 kSeparatorPoint{kNoResult, kNoResult};

// Limits of the working stores; the stops name them as the system always has.
constexpr std::size_t kContourPoints = 20000;
constexpr std::size_t kOutlinePoints = 19950;
constexpr std::size_t kPieces = 500;
constexpr std::size_t kGatheredPoints = 20000;
constexpr std::size_t kGatheredContours = 500;

float plane_distance(Point2 a, Point2 b) { return distance_3d(lift(a), lift(b)); }

// The axes are tested apart, so points up to about 1.41 tol from each other can still match.
bool within_xy(Point2 a, Point2 b, float tol) {
  return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol;
}

Point2 at(std::span<const float> x, std::span<const float> y, std::size_t i) { return {x[i], y[i]}; }

void put(std::vector<float>& x, std::vector<float>& y, Point2 p) {
  x.push_back(p.x);
  y.push_back(p.y);
}

// segment_clear over the whole contour; the smallest angle to its segments goes to angle
// when asked for, taken over every segment also when an early one is crossed (a flagged link
// may still count as clear on the relaxed retries, where its angle chooses).
bool band_meets_all(float dd, std::span<const float> x, std::span<const float> y, Point2 a, Point2 b,
                    float* angle) {
  // 100 remains when the link has no band; it is below the kFarAway that chain() starts from, so
  // such a link can still be chosen.
  if (angle != nullptr) *angle = 100.0f;
  const Band band = make_band(dd, a, b);
  if (band.empty) return false;
  const std::size_t n = std::min(x.size(), y.size());
  bool crossed = false;
  for (std::size_t j = 0; j + 1 < n; ++j) {
    // A pair with a separator at either end is a jump between contours, not a segment.
    if (x[j] > kContourEnd || x[j + 1] > kContourEnd) continue;
    const Point2 c = at(x, y, j), d = at(x, y, j + 1);
    if (angle == nullptr) {
      if (band_crossed(band, c, d)) return true;
      continue;
    }
    *angle = std::min(*angle, angle_between(lift(a), lift(b), lift(c), lift(d)));
    crossed = crossed || band_crossed(band, c, d);
  }
  if (crossed) return true;
  // band_crossed knows the two long sides alone, so a contour that enters by a short end or lies
  // wholly inside the band shows up by its points.
  for (std::size_t j = 0; j < n; ++j)
    if (x[j] <= kContourEnd && band_holds(band, at(x, y, j))) return true;
  return false;
}

// A list of points with a mark each (the raw outline of one offset).
struct Outline {
  std::vector<Point2> p;
  // Grows in step with p: 0 for a point on an arc, otherwise the number of the contour side,
  // counted from 1.
  std::vector<int> mark;
  void add(Point2 q, int m) {
    if (q.x > kContourEnd) return;
    p.push_back(q);
    mark.push_back(m);
    if (p.size() > kOutlinePoints) platform::stop_with_text("mb > 20000");
  }
  // A raw segment takes part in the trimming when it belongs to one side or touches an arc.
  bool takes_part(std::size_t k) const {
    // Marks 3, 3 are side 3 itself and 3, 0 runs into an arc, so both take part; 3, 4 is the bare
    // link between two sides without an arc and is left out.
    return mark[k] == 0 || mark[k + 1] == 0 || mark[k] == mark[k + 1];
  }
};

// One attempt at the offset of a contour by e.
class ContourOffset {
 public:
  // Side 0 keeps crossings inside the contour, 1 those outside, and another value skips that test.
  // The spans are views, so the points must stay in place while run() works.
  ContourOffset(int side, std::span<const float> x, std::span<const float> y)
      : side_(side), x_(x), y_(y), n_(std::min(x.size(), y.size())) {}

  // Fills out with the chained pieces; false when a chain cannot be closed.
  bool run(float e, float dd, int attempt, bool relaxed, std::vector<float>& xo,
           std::vector<float>& yo) {
    // The steps pass data through the members, so their order is fixed: index_ serves trim() and
    // the later steps, raw_ feeds trim(), trimmed_ feeds cut_pieces(), pieces_ feeds chain().
    // After false, xo and yo may hold finished loops.
    e_ = e;
    dd_ = dd;
    t_ = 0.01f;
    xo.clear();
    yo.clear();
    index_.emplace(x_, y_);
    build_outline();
    trim();
    // No crossing survived: the contour vanished at this distance, which is a success with an
    // empty result and no reason to retry. cut_pieces() relies on a list that is not empty.
    if (trimmed_.empty()) return true;
    // With the first crossing repeated at the end, the link that closes the ring gets the same
    // band test as the others.
    if (closed()) trimmed_.push_back(trimmed_.front());
    cut_pieces();
    return chain(attempt, relaxed, xo, yo);
  }

 private:
  Point2 vertex(std::size_t i) const { return at(x_, y_, i); }
  bool closed() const {
    return n_ > 1 && x_[0] == x_[n_ - 1] && y_[0] == y_[n_ - 1];
  }

  // Joins the last outline point to a with an arc about the contour point c.
  void corner_arc(Point2 c, Point2 a) {
    // Needs an outline that is not empty. Its last point becomes an arc point, so the arc's first
    // segment takes part in the trimming. The loop skips both arc ends: one is in the outline
    // already, the other is added by the caller.
    std::vector<float> ax, ay;
    arc_points(t_, c, e_, raw_.p.back(), a, ax, ay);
    raw_.mark.back() = 0;
    for (std::size_t k = 1; k + 1 < ax.size(); ++k) raw_.add({ax[k], ay[k]}, 0);
  }

  void build_outline() {
    raw_ = {};
    for (std::size_t s = 0; s + 1 < n_; ++s) {
      Point2 a, b;
      offset_segment(1, vertex(s), vertex(s + 1), e_, a, b);
      bool arc = false;
      if (s > 0 && !raw_.p.empty() && triangle_area(vertex(s - 1), vertex(s), vertex(s + 1)) < 0.0f) {
        corner_arc(vertex(s), a);
        arc = true;
      }
      const int side = static_cast<int>(s) + 1;
      raw_.add(a, arc ? 0 : side);
      raw_.add(b, side);
    }
    if (closed() && !raw_.p.empty()) {
      bool arc = false;
      // The closing vertex is stored twice, so its corner is made of points n_ - 2, n_ - 1 and 1;
      // point 0 would only repeat n_ - 1.
      if (n_ > 2 && triangle_area(vertex(n_ - 2), vertex(n_ - 1), vertex(1)) < 0.0f) {
        corner_arc(vertex(0), raw_.p.front());
        arc = true;
      }
      raw_.add(raw_.p.front(), arc ? 0 : raw_.mark.front());
    }
  }

  // Whether the crossing x of two outline segments belongs to the offset. The last contour
  // point found too close serves as a quick first test for the crossings that follow.
  bool keeps(Point2 x) {
    // With e_ = 2 the quick test rejects below 1.99 and the index below 1.988. When the index
    // finds nothing it sets near_ far away, so the quick test rejects nothing until the next hit.
    const float reach = e_ - t_;
    if (std::fabs(x.x - near_.x) < reach && std::fabs(x.y - near_.y) < reach &&
        plane_distance(x, near_) < reach)
      return false;
    if ((side_ == 0 || side_ == 1) && index_->inside(side_, x) != 1) return false;
    return index_->near(t_, x, e_, near_) == 0;
  }

  // The crossings of the raw outline with itself: segment k against the later segments, from
  // the last one back; the index skips those whose boxes cannot meet segment k's.
  void trim() {
    trimmed_.clear();
    near_ = {kFarAway, kFarAway};
    const std::size_t r = raw_.p.size();
    if (r < 2) return;
    std::vector<float> rx(r), ry(r);
    for (std::size_t k = 0; k < r; ++k) rx[k] = raw_.p[k].x, ry[k] = raw_.p[k].y;
    const ContourIndex outline(rx, ry);
    for (std::size_t k = 0; k + 1 < r; ++k) {
      if (!raw_.takes_part(k)) continue;
      // The visiting order becomes the order of trimmed_, whose neighbours cut_pieces() takes as
      // linked. Segment k + 1 is visited too, so the corner it shares with k is a candidate like
      // other crossings.
      outline.each_near_down_to(segment_box(raw_.p[k], raw_.p[k + 1]), k + 1, [&](std::size_t s) {
        if (!raw_.takes_part(s)) return;
        Point2 x;
        if (segment_intersection(raw_.p[k], raw_.p[k + 1], raw_.p[s + 1], raw_.p[s], x) == 0) return;
        if (!keeps(x)) return;
        // Drops a repeat of the crossing kept last; a later return to an older one stays in the
        // list.
        if (!trimmed_.empty() && within_xy(x, trimmed_.back(), 0.01f)) return;
        trimmed_.push_back(x);
      });
    }
  }

  // Splits trimmed_ where the link to the next crossing runs too close to the contour, and drops
  // points of small loops. A new piece is opened only after one that has a point, and the last
  // crossing is added at the end, so no piece is empty when chain() reads its front.
  void cut_pieces() {
    pieces_.assign(1, {});
    const std::size_t r = trimmed_.size();
    std::vector<float> tx(r), ty(r);
    for (std::size_t i = 0; i < r; ++i) tx[i] = trimmed_[i].x, ty[i] = trimmed_[i].y;
    // The window is ten segments at most and shorter on a short list: 5 for r = 8. For r = 2 it is
    // -1 and small_loop() finds nothing.
    const int w0 = std::min(static_cast<int>(r) - 3, 10);
    int w = w0;
    for (std::size_t i = 0; i + 1 < r; ++i) {
      // The band is 0.02 narrower than e_, so a link at its proper distance from a side is not
      // flagged: for e_ = 2 it reaches 1.98.
      const bool unclear = index_->band_meets(e_, trimmed_[i], trimmed_[i + 1]);
      std::vector<Point2>& piece = pieces_.back();
      bool loop = small_loop(tx, ty, w, static_cast<int>(i)) == 1;
      // A point well away from both the last kept point and the next crossing stays, since
      // dropping it would remove a real stretch of the outline.
      if (loop && !piece.empty() && plane_distance(trimmed_[i], piece.back()) > 1.0f &&
          plane_distance(trimmed_[i], trimmed_[i + 1]) > 0.5f)
        loop = false;
      if (!loop || i == 0) {
        piece.push_back(trimmed_[i]);
        w = w0;
      } else {
        // i and w then grow together, so the far end of the window stays on the same segment while
        // points are dropped.
        ++w;
      }
      if (unclear && !pieces_.back().empty()) {
        pieces_.emplace_back();
        if (pieces_.size() >= kPieces) platform::stop_with_text("n > 500");
      }
    }
    pieces_.back().push_back(trimmed_.back());
  }

  // Whether the link from a to b may join two pieces.
  bool link_clear(Point2 a, Point2 b, bool relaxed, float* angle) {
    // Both calls give the same yes or no; the full scan is needed when the angle is wanted, as the
    // index skips segments that would count for it.
    const bool flagged = angle != nullptr ? band_meets_all(0.9999f * dd_, x_, y_, a, b, angle)
                                          : index_->band_meets(0.9999f * dd_, a, b);
    return !flagged || (relaxed && plane_distance(a, b) < 3.0f);
  }

  // Whether the gap from the chain's end a back to its start b may close it.
  bool closing_clear(Point2 a, Point2 b) {
    if (index_->band_meets(0.9999f * dd_, a, b)) return false;
    if (plane_distance(a, b) < std::min(e_, 1.0f)) return true;
    // A longer gap must also follow the contour: for e_ = 2, its middle and quarter points each
    // need a contour point nearer than 2.188, or the closing line would cut across open space.
    for (const float f : {0.5f, 0.25f, 0.75f}) {
      const Point2 p{a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)};
      Point2 hit;
      if (index_->near(t_, p, e_ + 0.2f, hit) == 0) return false;
    }
    return true;
  }

  // Starts a loop at each piece not yet used, extends it until no link is left, and then requires
  // it to close on its first point. One loop that cannot close fails the whole attempt.
  bool chain(int attempt, bool relaxed, std::vector<float>& xo, std::vector<float>& yo) {
    std::vector<char> used(pieces_.size(), 0);
    const auto append = [&](std::size_t p) {
      used[p] = 1;
      for (const Point2 q : pieces_[p]) put(xo, yo, q);
    };
    for (std::size_t start = 0; start < pieces_.size(); ++start) {
      if (used[start]) continue;
      append(start);
      const Point2 first = pieces_[start].front();
      std::size_t current = start;
      for (;;) {
        const Point2 end{xo.back(), yo.back()};
        float best = kFarAway, smallest = kFarAway;
        std::size_t choice = pieces_.size();
        for (std::size_t p = 0; p < pieces_.size(); ++p) {
          // The second condition keeps the piece just before the current one from following it.
          if (used[p] || p + 1 == current) continue;
          const float g = plane_distance(end, pieces_[p].front());
          if (g > best) continue;
          // The angle to the contour only chooses among the links on a retry.
          float angle = 0.0f;
          if (!link_clear(end, pieces_[p].front(), relaxed, attempt == 0 ? nullptr : &angle)) continue;
          if (attempt == 0) {
            best = g;
            choice = p;
          } else {
            // best shrinks even when the choice stays, so the order of the pieces matters: after a
            // piece at gap 5 with angle 10, one at gap 3 with angle 20 changes only best, and one
            // at gap 4 is then skipped whatever its angle.
            if (angle < smallest) {
              smallest = angle;
              choice = p;
            }
            best = std::min(best, g);
          }
        }
        if (choice == pieces_.size()) break;
        append(choice);
        current = choice;
      }
      if (!closing_clear({xo.back(), yo.back()}, first)) return false;
      put(xo, yo, first);
      put(xo, yo, kSeparatorPoint);
    }
    return true;
  }

  int side_;
  std::span<const float> x_, y_;
  std::size_t n_;
  float e_ = 0, dd_ = 0, t_ = 0.01f;
  Outline raw_;
  std::vector<Point2> trimmed_;
  std::vector<std::vector<Point2>> pieces_;
  Point2 near_{kFarAway, kFarAway};
  std::optional<ContourIndex> index_;
};

// A contour of the offsets gathered by cur11s.
struct Gathered {
  std::vector<float> x, y;
  // One past the last point of each closed contour, counted over the whole list, as merge_offsets
  // expects.
  std::vector<int> ends;
  std::size_t open_start = 0;

  void add(Point2 p) {
    // The first two points of a contour are taken unchecked, so a tiny contour does not shrink to
    // one point here.
    const std::size_t count = x.size() - open_start;
    if (count >= 2 && within_xy(p, {x.back(), y.back()}, 0.001f)) return;
    put(x, y, p);
    if (x.size() >= kGatheredPoints) platform::stop_with_text("m > 20000");
  }

  // Ends the open contour; a first side that crosses the second-to-last one cuts off the
  // small overlap where the contour closes.
  void close() {
    const std::size_t f = open_start, l = x.size();
    if (l == f) return;
    if (l - f > 4) {
      Point2 c;
      // With points p0 to p5, p5 closing on p0, a crossing c of p0p1 and p3p4 leaves c, p1, p2,
      // p3, c: p4 and p5 go, and the contour still closes exactly.
      if (segment_intersection(at(x, y, f), at(x, y, f + 1), at(x, y, l - 3), at(x, y, l - 2), c) == 1 &&
          c.x < kContourEnd && !within_xy(c, at(x, y, f), 0.001f)) {
        x[f] = c.x;
        y[f] = c.y;
        x.pop_back();
        y.pop_back();
        x.back() = c.x;
        y.back() = c.y;
      }
    }
    ends.push_back(static_cast<int>(x.size()));
    open_start = x.size();
    if (ends.size() >= kGatheredContours) platform::stop_with_text("m > 20000");
  }
};

// Offsets the contours of the input by dist into gathered; false when an outer contour
// vanished.
bool gather_offsets(float dist, std::span<const float> x, std::span<const float> y, Gathered& g) {
  std::vector<float> cx, cy;
  const auto handle = [&]() -> bool {
    const Point2 first{cx.front(), cy.front()}, last{cx.back(), cy.back()};
    // The ends must match exactly for ContourOffset::closed(), so a gap below 0.2 gets a copy of
    // the first point.
    if (first.x != last.x || first.y != last.y) {
      if (plane_distance(first, last) >= 0.2f) platform::stop_with_text("no closing contour !!");
      put(cx, cy, first);
    }
    const int orientation = contour_orientation(cx, cy, 0.2f);
    std::vector<float> ox, oy;
    offset_contour(orientation, dist, cx, cy, ox, oy);
    // A vanished contour of another orientation is merely left out; one of orientation 1 ends the
    // whole job.
    if (ox.empty()) return orientation != 1;
    for (std::size_t i = 0; i < ox.size(); ++i) {
      if (ox[i] >= kContourEnd)
        g.close();
      else
        g.add({ox[i], oy[i]});
    }
    g.close();
    return true;
  };
  const std::size_t n = std::min(x.size(), y.size());
  for (std::size_t i = 0; i < n; ++i) {
    // A contour is handled when its separator is met, so the last one needs a separator as well.
    // Separators in a row are harmless, as cx is then empty.
    if (x[i] >= kContourEnd) {
      if (!cx.empty() && !handle()) return false;
      cx.clear();
      cy.clear();
      continue;
    }
    if (!cx.empty() && x[i] == cx.back() && y[i] == cy.back()) continue;
    put(cx, cy, {x[i], y[i]});
    if (cx.size() >= kContourPoints) platform::stop_with_text("nb > 20000 in cur11s");
  }
  return true;
}

// A part of an offset between two crossings with other offsets.
struct Part {
  std::size_t contour;
  std::vector<Point2> p;
};

// Points first up to, but not including, last.
struct Range {
  std::size_t first, last;
};

SegmentBox box_of(std::span<const float> x, std::span<const float> y, Range r) {
  // Starts inverted, so an empty range keeps a box that no ordinary segment meets.
  SegmentBox b{kFarAway, -kFarAway, kFarAway, -kFarAway};
  for (std::size_t i = r.first; i < r.last; ++i) {
    b.xmin = std::min(b.xmin, x[i]);
    b.xmax = std::max(b.xmax, x[i]);
    b.ymin = std::min(b.ymin, y[i]);
    b.ymax = std::max(b.ymax, y[i]);
  }
  return b;
}

}  // namespace

// The first segment in point order that passes decides, not the nearest one, and f is its point.
// The reach is a little below d: 1.988 for d = 2 and tol = 0.01.
int near_contour(float tol, std::span<const float> x, std::span<const float> y, Point2 p,
                 float d, Point2& f) {
  const std::size_t n = std::min(x.size(), y.size());
  const float reach = d - 1.2f * tol;
  for (std::size_t j = 0; j + 1 < n; ++j) {
    Point2 q;
    if (near_on_segment(at(x, y, j), at(x, y, j + 1), p, d, reach, q)) {
      f = q;
      return 1;
    }
  }
  f = {kFarAway, kFarAway};
  return 0;
}

// Returns 1 when the contour meets the band around ab, and 0 when nothing is in the way.
int segment_clear(float dd, std::span<const float> x, std::span<const float> y, Point2 a,
                  Point2 b, float& angle) {
  return band_meets_all(dd, x, y, a, b, &angle) ? 1 : 0;
}

// Whether point i comes within 0.05 of one of the w segments before it, leaving out those that end
// in i itself. Lists of up to four points and the two end points give 0.
int small_loop(std::span<const float> x, std::span<const float> y, int w, int i) {
  const int n = static_cast<int>(std::min(x.size(), y.size()));
  if (n <= 4 || i <= 0 || i >= n - 1) return 0;
  const Point3 p{x[i], y[i], 0.0f};
  for (int k = i - w; k <= i - 1; ++k) {
    // The last point of a closed list repeats the first, so n points make n - 1 segments: for n =
    // 12, k = -1 is segment 10.
    int s = k < 0 ? k + n - 1 : k;
    if (s < 0 || s + 1 >= n || s == i || s + 1 == i) continue;
    Point3 f;
    if (project_on_segment(p, {x[s], y[s], 0.0f}, {x[s + 1], y[s + 1], 0.0f}, f) == 1 &&
        distance_3d(p, f) <= 0.05f)
      return 1;
  }
  return 0;
}

// Returns the number of points written, separators included, or 0 when nothing is left. The
// retries replace x and y by simplified contours, so the caller's lists can change.
int offset_contour(int orientation, float d, std::vector<float>& x, std::vector<float>& y,
                   std::vector<float>& xo, std::vector<float>& yo) {
  xo.clear();
  yo.clear();
  if (d <= 0.0f) return 0;
  const int side = orientation == 1 ? 0 : (orientation == -1 ? 1 : -1);
  float e = d;
  bool relaxed = false;
  for (int attempt = 0;; ++attempt) {
    ContourOffset offset(side, x, y);
    if (offset.run(e, attempt == 0 ? e : e - 0.02f, attempt, relaxed, xo, yo))
      return static_cast<int>(xo.size());
    // The distances tried for d = 2 are 2, 2.05, 2.25 and on in steps of 0.2 up to 3.05; if that
    // fails too, the program stops. Simplifying and relaxed links begin with the third try.
    if (attempt == 0) {
      e += 0.05f;
    } else if (e - d <= 1.0f) {
      e += 0.2f;
      std::vector<float> sx, sy;
      simplify_contour(x, y, sx, sy);
      x.swap(sx);
      y.swap(sy);
      relaxed = true;
    } else {
      platform::stop_with_text("no closing contour !");
    }
  }
}

// Cuts every contour at its crossings with the others, keeps the parts that bound the merged area
// and joins them by their ends. Returns 0 when done and 1 when a chain finds no continuation, with
// xo and yo then incomplete.
int merge_offsets(std::span<const float> x, std::span<const float> y, std::span<const int> ends,
                  std::vector<float>& xo, std::vector<float>& yo) {
  xo.clear();
  yo.clear();
  const std::size_t n = std::min(x.size(), y.size());
  std::vector<Range> contours;
  std::size_t from = 0;
  for (const int e : ends) {
    // A negative or falling end gives an empty range instead of one running backwards or past n.
    const std::size_t to = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(e, 0)), from, n);
    contours.push_back({from, to});
    from = to;
  }
  if (contours.size() == 1) {
    for (std::size_t i = contours[0].first; i < contours[0].last; ++i) put(xo, yo, at(x, y, i));
    if (!xo.empty()) put(xo, yo, kSeparatorPoint);
    return 0;
  }
  std::vector<SegmentBox> boxes;
  std::vector<int> orientation;
  std::vector<ContourIndex> index;
  index.reserve(contours.size());
  for (const Range& c : contours) {
    index.emplace_back(x.subspan(c.first, c.last - c.first), y.subspan(c.first, c.last - c.first));
    boxes.push_back(box_of(x, y, c));
    orientation.push_back(contour_orientation(x.subspan(c.first, c.last - c.first),
                                              y.subspan(c.first, c.last - c.first), 0.2f));
  }

  std::vector<Part> parts;
  for (std::size_t c = 0; c < contours.size(); ++c) {
    const Range r = contours[c];
    if (r.first == r.last) continue;
    Part part{c, {at(x, y, r.first)}};
    for (std::size_t i = r.first; i + 1 < r.last; ++i) {
      const Point2 a = at(x, y, i), b = at(x, y, i + 1);
      const SegmentBox seg = segment_box(a, b);
      std::vector<float> cx, cy;
      for (std::size_t o = 0; o < contours.size(); ++o) {
        if (o == c || !seg.meets(boxes[o])) continue;
        // The index counts segments from the start of contour o, so f turns them into positions in
        // x and y.
        const std::size_t f = contours[o].first;
        index[o].each_near(seg, [&](std::size_t j) {
          Point2 cross;
          if (segment_intersection(a, b, at(x, y, f + j), at(x, y, f + j + 1), cross) == 1) put(cx, cy, cross);
        });
      }
      // Crossings arrive grouped by contour, but the cuts must follow the way from a to b.
      sort_by_distance(a, cx, cy);
      // Crossings c1 and c2 on ab give a part ending in c1, the part c1 c2, and an open part from
      // c2 that goes on with b.
      for (std::size_t k = 0; k < cx.size(); ++k) {
        part.p.push_back({cx[k], cy[k]});
        parts.push_back(part);
        part.p.assign(1, {cx[k], cy[k]});
      }
      part.p.push_back(b);
    }
    parts.push_back(std::move(part));
  }

  std::vector<char> kept(parts.size(), 0);
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const std::vector<Point2>& p = parts[k].p;
    // The ends of a part may lie on another contour, where inside or outside is doubtful, so a
    // point between them is tested.
    const Point2 mid = p.size() == 2 ? Point2{(p[0].x + p[1].x) / 2.0f, (p[0].y + p[1].y) / 2.0f}
                                     : p[(p.size() - 1) / 2];
    int outer = 0, islands = 0;
    for (std::size_t o = 0; o < contours.size(); ++o) {
      if (o == parts[k].contour) continue;
      if (index[o].inside(0, mid) != 1) continue;
      if (orientation[o] == 1)
        ++outer;
      else
        ++islands;
    }
    // A part of an outer contour stays when it lies in no other contour (0 == 0) and goes inside
    // one other outer contour (1 and 0). An island's part stays inside one outer contour (1 - 0)
    // and goes when another island covers it too (1 - 1).
    kept[k] = orientation[parts[k].contour] == 1 ? outer == islands : outer - islands >= 1;
  }

  std::vector<char> used(parts.size(), 0);
  Point2 first{};
  bool any = false;
  for (std::size_t start = 0; start < parts.size(); ++start) {
    if (!kept[start] || used[start]) continue;
    std::size_t next = start;
    first = parts[start].p.front();
    any = true;
    for (;;) {
      used[next] = 1;
      for (const Point2 q : parts[next].p) put(xo, yo, q);
      const Point2 end{xo.back(), yo.back()};
      // An uncut contour is one part that ends where it starts, so it closes here at once.
      if (within_xy(end, first, 0.005f)) {
        if (end.x != first.x || end.y != first.y) put(xo, yo, first);
        put(xo, yo, kSeparatorPoint);
        break;
      }
      float best = kFarAway;
      next = parts.size();
      for (std::size_t k = 0; k < parts.size(); ++k) {
        if (!kept[k] || used[k]) continue;
        const Point2 f = parts[k].p.front();
        const float g = std::fabs(f.x - end.x) + std::fabs(f.y - end.y);
        // On equal gaps the later part wins, unless a gap below 0.005 has already ended the
        // search.
        if (g <= best) {
          best = g;
          next = k;
          if (g < 0.005f) break;
        }
      }
      if (next == parts.size() || best > 0.1f) return 1;
    }
  }
  if (any && !xo.empty() && within_xy(first, {xo.back(), yo.back()}, 0.2f)) {
    put(xo, yo, first);
    put(xo, yo, kSeparatorPoint);
  }
  return 0;
}

// Returns the number of points in xo and yo, separators included, or 0 with both empty when an
// outer contour vanished or no offset is left. A failed merge is tried once more with the distance
// 0.05 larger, from the untouched input; a second failure stops the program.
int cur11s(float d, std::span<const float> x, std::span<const float> y, std::vector<float>& xo,
           std::vector<float>& yo) {
  float dist = d;
  for (int attempt = 0;; ++attempt) {
    xo.clear();
    yo.clear();
    Gathered g;
    if (!gather_offsets(dist, x, y, g)) return 0;
    if (g.ends.empty() || g.x.empty()) return 0;
    if (merge_offsets(g.x, g.y, g.ends, xo, yo) == 0) return static_cast<int>(xo.size());
    if (attempt > 0) platform::stop_with_text("no closing contour !!!");
    dist += 0.05f;
  }
}

}  // namespace maths
