#include "zlevel/contour_linking.h"

#include <cmath>

#include "sys/markers.h"
#include "zlevel/bezier.h"
#include "zlevel/contour_ordering.h"
#include "zlevel/contour_reshaping.h"
#include "zlevel/curve_geometry.h"
#include "zlevel/operation_settings.h"
#include "zlevel/toolpath_file.h"

namespace zlevel {
namespace {

// Handles of a join, in stepovers.
constexpr float kJoinHandle = 0.7f;
// How close to the stepover a contour must lie to be joined as the next offset.
constexpr float kAdjacentTolerance = 0.1f;

// What next_contour found.
constexpr int kNoneFound = -1;
constexpr int kBoundaryNext = -2;
constexpr int kBoundaryAfterChain = -3;

class Linker {
 public:
  Linker(Niveau& level, WritingSequence& sequence, float stepover, float cut_length)
      : level_(level), sequence_(sequence), n_(level.count()), stepover_(stepover),
        cut_length_(cut_length), consumed_(static_cast<size_t>(n_), false),
        has_entry_(static_cast<size_t>(n_), false) {
    sequence_.clear();
  }
  ~Linker() { display_.close(); }

  int count() const { return n_; }
  Contour& contour(int i) { return *level_.get(i); }
  bool exists(int i) const { return i >= 0 && i < n_; }
  bool boundary(int i) const { return exists(i) && level_.get(i)->is_boundary(); }
  bool chain_end(int i) const { return exists(i) && level_.get(i)->tolerance() == sys::kChainEnd; }
  bool consumed(int i) const { return consumed_[static_cast<size_t>(i)]; }
  bool all_placed() const { return static_cast<int>(sequence_.size()) == n_; }

  // Marks the contour consumed and adds it to the sequence; false (nothing done) for a contour
  // that does not exist or is already placed.
  bool place(int i) {
    if (!exists(i) || consumed(i)) return false;
    consumed_[static_cast<size_t>(i)] = true;
    sequence_.push_back(i);
    return true;
  }

  // The transition from contour w into its neighbouring offset m; false when none could be
  // made (the current point is then m's first point).
  bool join(int w, int m);

  bool has_entry(int i) const { return has_entry_[static_cast<size_t>(i)]; }
  void set_has_entry(int i) { has_entry_[static_cast<size_t>(i)] = true; }

  ContourPoint kept;         // where the last join arrived
  float x = 0.0f, y = 0.0f;  // current point

 private:
  void display_line(float px, float py, int code);

  Niveau& level_;
  WritingSequence& sequence_;
  const int n_;
  const float stepover_, cut_length_;
  std::vector<bool> consumed_;
  std::vector<bool> has_entry_;  // an entry or a join leads into the contour
  bool first_join_ = true;
  ToolpathFile display_;
};

void Linker::display_line(float px, float py, int code) {
  if (!display_.is_open() && display_.append(kJoinDisplayFile, kJoinDisplayHeader) != 0) return;
  if (code == kCodeEndPolyline)
    display_.separator(code);
  else
    display_.point(px, py, 0.0f, code);
}

bool Linker::join(int w, int m) {
  display_line(0.0f, 0.0f, kCodeEndPolyline);
  Contour& current = contour(w);
  Contour& next = contour(m);
  if (!first_join_ && kept.found()) {
    const ContourPoint p = nearest_point(current, kept.x, kept.y);
    if (p.found()) restart_at(current, p.x, p.y, p.curve);
  }
  first_point(current, x, y);
  float ux = 0.0f, uy = 0.0f;
  if (!current.is_empty() && !current.get(0)->is_empty()) {
    const Courbe& c = *current.get(0);
    ux = c.get(c.count() - 1)->x - x;
    uy = c.get(c.count() - 1)->y - y;
    unit2(ux, uy);
  }
  ContourPoint foot = nearest_by_chords(next, x + ux, y + uy, stepover_);
  if (!foot.found()) foot.curve = nearest_on_contour(next, x + ux, y + uy, foot.x, foot.y);
  const ContourPlace start = place_before_end(current, cut_length_);
  const ContourPlace end = foot.found() ? place_ahead(next, foot.curve, foot.x, foot.y, cut_length_) : ContourPlace{};
  if (!start.at.found() || !end.at.found()) {
    first_point(next, x, y);
    return false;
  }
  trim_end_at(current, start.at.x, start.at.y, start.at.curve);
  const Point3 s(start.at.x, start.at.y, 0.0f), e(end.at.x, end.at.y, 0.0f);
  const Point3 a[4] = {s - Point3(start.tx, start.ty, 0.0f), s, e, e + Point3(end.tx, end.ty, 0.0f)};
  Point3 ctrl[4];
  const float handle = kJoinHandle * stepover_;
  cubic_from_tangents(a, ctrl, handle, handle);
  Courbe curve;
  for (const Point3& p : ctrl) curve.append(Point2{p.x, p.y});
  current.append(curve);
  kept = end.at;
  x = end.at.x;
  y = end.at.y;
  first_join_ = false;
  std::vector<Point3> pts;
  flatten_bezier(3, ctrl, pts, 0.01f);
  for (const Point3& p : pts) display_line(p.x, p.y, kCodeCut);
  return true;
}

// The first unconsumed contour after i, or -1.
int next_unconsumed(const Linker& k, int i) {
  for (int j = i + 1; j < k.count(); ++j)
    if (!k.consumed(j)) return j;
  return -1;
}

}  // namespace

void link_few_contours(Niveau& level, WritingSequence& sequence, float stepover, float entry_allowance) {
  Linker k(level, sequence, stepover, stepover);
  const int n = k.count();
  if (n == 0) return;
  k.place(0);
  Contour& c0 = k.contour(0);
  if (c0.is_boundary() && level.geometry_type() != 3) {
    // The boundary contours that start the level and the first contour that is not one.
    for (int i = 1; i < n; ++i) {
      k.place(i);
      if (!k.boundary(i)) break;
    }
  } else if (c0.is_boundary()) {
    if (n < 2) return;
    float px, py;
    first_point(c0, px, py);
    k.place(1);
    Contour& c1 = k.contour(1);
    float d = 0.0f;
    const ContourPoint p = nearest_point(c1, px, py, &d);
    const float limit = c0.status() == -1 ? stepover + 2.0f / 3.0f * entry_allowance : 2.0f * stepover;
    if (p.found() && d < limit) restart_at(c1, p.x, p.y, p.curve);
    const float size = p.found() && d < stepover ? d : stepover;
    add_closing_arc(c1, size);
    if (c0.status() == -2)
      add_join_start(c0, c1, size);
    else
      add_entry_segment(c1, size, 0);
  } else if (c0.status() == 1 && level.geometry_type() == 1 && n == 2) {
    restart_at_longest(c0);
    // A join runs at the cutting depth: only into the next offset of contour 0's chain, never
    // across to a contour of a chain of its own.
    if (!k.chain_end(0) && k.join(0, 1)) restart_at(k.contour(1), k.kept.x, k.kept.y, k.kept.curve);
    k.place(1);
  }
}

void link_contours(Niveau& level, WritingSequence& sequence, float stepover, float cut_length,
                   float plunge_x, float plunge_y) {
  {
    ToolpathFile display;
    if (display.create(kJoinDisplayFile) == 0) display.header(kJoinDisplayHeader);
  }
  Linker k(level, sequence, stepover, cut_length);
  const int n = k.count();
  if (n == 0) return;
  const float radius = operation_settings().tool_radius;
  const int geometry = level.geometry_type();

  int w = 0;
  k.place(0);
  int budget = n;
  int entry_mode = 0;        // 1 after a status -2 start of geometry type 3, 2 after a status -2 boundary start
  bool first_entry = true;   // the first entry of the level is sized by the tool radius (mode 0)
  bool half_allowed = true;  // the join-half from the start's continuation is still to be used
  bool start_point_found = false;
  bool pending_after_run = false;
  bool freely = false;       // w was entered directly, not by a join
  bool final_entry = false;
  bool last_was_join = false;
  int half_source = -1;
  bool kept_by_start = false;
  std::vector<bool> entry_pending(static_cast<size_t>(n), false);

  auto give_entry = [&](int i) {
    if (!k.exists(i) || k.has_entry(i)) return;
    const float size = first_entry && entry_mode == 0 ? radius : stepover;
    add_entry_segment(k.contour(i), size, entry_mode);
    first_entry = false;
    k.set_has_entry(i);
    entry_pending[static_cast<size_t>(i)] = false;
  };
  // A pending entry: the join-half from the start's continuation while it may be used, else
  // an entry segment.
  auto pending_entry = [&](int i) {
    if (!k.exists(i) || k.has_entry(i)) return;
    if (entry_mode == 1 && half_allowed && start_point_found && half_source >= 0) {
      add_join_half(k.contour(half_source), k.contour(i), stepover);
      half_allowed = false;
      final_entry = false;
      k.set_has_entry(i);
      entry_pending[static_cast<size_t>(i)] = false;
    } else {
      give_entry(i);
    }
  };
  auto set_current_to_first = [&](int i) { first_point(k.contour(i), k.x, k.y); };
  // m becomes the current contour, entered directly near the current point; a chain end gets
  // its entry at once (when entry_at_chain_end), any other contour when it is left.
  auto enter_freely = [&](int m, bool entry_at_chain_end) {
    const ContourPoint p = [&] {
      float nx = 0.0f, ny = 0.0f;
      const int curve = nearest_on_segments(k.contour(m), k.x, k.y, nx, ny);
      return ContourPoint{curve, nx, ny};
    }();
    if (p.found()) {
      k.x = p.x;
      k.y = p.y;
      restart_at(k.contour(m), p.x, p.y, p.curve);
    } else {
      set_current_to_first(m);
    }
    k.kept = {};  // m starts where it is entered
    if (!k.chain_end(m))
      entry_pending[static_cast<size_t>(m)] = true;
    else if (entry_at_chain_end)
      give_entry(m);
  };
  // Leaving w for a contour it is not joined to: a contour entered by a join is re-started
  // where the join arrived, so that its loop ends there.
  auto leave = [&](int from) {
    bool restarted = false;
    if (!freely && k.kept.found()) {
      float nx, ny;
      const int curve = nearest_on_contour(k.contour(from), k.kept.x, k.kept.y, nx, ny);
      if (curve >= 0) {
        restart_at(k.contour(from), nx, ny, curve);
        restarted = true;
      }
    }
    if (!restarted && !k.chain_end(from)) give_entry(from);
    if (restarted && pending_after_run) {
      pending_entry(from);
      pending_after_run = false;
    }
    set_current_to_first(from);
  };
  // A run of boundary contours from r, the contour that continues it (re-started near the
  // anchor, closed by an arc and joined from the run), and the contour after those.
  auto place_run = [&](int r, bool from_end) {
    const int run_first = r;
    while (k.boundary(r) && k.place(r)) ++r;
    int last = r - 1;
    if (k.exists(r) && !k.boundary(r) && !k.consumed(r)) {
      Contour& q = k.contour(r);
      const Contour& b = k.contour(run_first);
      float ax = 0.0f, ay = 0.0f;
      if (from_end)
        last_point(b, ax, ay);
      else
        first_point(b, ax, ay);
      float nx, ny;
      const int curve = nearest_on_contour(q, ax, ay, nx, ny);
      if (curve >= 0) restart_at(q, nx, ny, curve);
      add_closing_arc(q, stepover);
      if (from_end)
        add_join_end(b, q, stepover);
      else
        add_join_start(b, q, stepover);
      k.set_has_entry(r);
      k.place(r);
      k.kept = {};  // entered by the join from the run, at its own start
      last = r;
      set_current_to_first(r);
      const int after = next_unconsumed(k, r);
      if (after >= 0 && !k.boundary(after)) {
        enter_freely(after, from_end || b.status() == -1);
        k.place(after);
        last = after;
      }
    }
    freely = true;
    last_was_join = false;
    return last;
  };

  const Contour& c0 = k.contour(0);
  if (c0.is_boundary() && geometry != 3) {
    if (c0.status() == -2) entry_mode = 2;
    while (k.boundary(w) && w + 1 < n) {
      k.place(w + 1);
      --budget;
      if (w + 2 >= n) {
        w += 1;
        break;
      }
      k.place(w + 2);
      --budget;
      w += 2;
    }
    final_entry = true;
  } else if (geometry == 3 && c0.status() == -1 && n >= 3) {
    set_current_to_first(0);
    k.place(1);
    budget -= 2;
    const ContourPoint p = nearest_point(k.contour(1), k.x, k.y);
    if (p.found()) {
      k.x = p.x;
      k.y = p.y;
      restart_at(k.contour(1), p.x, p.y, p.curve);
    } else {
      set_current_to_first(1);
    }
    add_closing_arc(k.contour(1), stepover);
    add_entry_segment(k.contour(1), stepover, entry_mode);
    k.set_has_entry(1);
    k.place(2);
    w = 2;
    k.kept = {0, k.x, k.y};
    kept_by_start = true;
  } else if (geometry == 3 && c0.status() == -2 && n >= 3) {
    if (n == 3) final_entry = true;
    restart_at_longest(k.contour(2));
    set_current_to_first(2);
    const ContourPoint p0 = nearest_point(k.contour(0), k.x, k.y);
    if (p0.found()) {
      k.x = p0.x;
      k.y = p0.y;
    }
    k.place(1);
    budget -= 2;
    float d1 = 0.0f;
    const ContourPoint p1 = nearest_point(k.contour(1), k.x, k.y, &d1);
    if (p1.found() && d1 < 2.0f * stepover) {
      k.x = p1.x;
      k.y = p1.y;
      restart_at(k.contour(1), p1.x, p1.y, p1.curve);
      if (p0.found()) restart_at(k.contour(0), p0.x, p0.y, p0.curve);
      start_point_found = true;
    } else {
      set_current_to_first(1);
    }
    add_join_start(k.contour(0), k.contour(1), stepover / 4.0f);
    k.set_has_entry(1);
    half_source = 1;
    k.place(2);
    w = 2;
    k.kept = {0, k.x, k.y};
    kept_by_start = true;
    entry_mode = 1;
    pending_after_run = true;
  }
  w = std::min(w, n - 1);

  // The entry into the first contour of the chains.
  --budget;
  if (!kept_by_start) {
    k.x = plunge_x;
    k.y = plunge_y;
  }
  bool restarted = false;
  if (entry_mode != 1) {
    const ContourPoint p = nearest_point(k.contour(w), k.x, k.y);
    if (p.found()) {
      k.x = p.x;
      k.y = p.y;
      restart_at(k.contour(w), p.x, p.y, p.curve);
      restarted = true;
      if (!kept_by_start) start_point_found = true;
    }
  }
  if (!restarted) set_current_to_first(w);
  freely = true;
  if (k.chain_end(w) && !k.boundary(w))
    pending_entry(w);
  else
    entry_pending[static_cast<size_t>(w)] = true;
  k.kept = {};

  // The budget can run out, and a boundary run can end at the last index, while contours
  // are still to place: the loop then goes on until each is placed (each turn places one).
  int spare = n;
  while (budget-- > 0 || (!k.all_placed() && spare-- > 0)) {
    // A boundary contour after w that is already placed starts no run.
    if (!k.boundary(w + 1) || w + 1 == n - 1 || k.consumed(w + 1)) {
      bool adjacent = false;
      int boundary_index = -1;
      // next_contour: the contour after w when it is the neighbouring offset, else the nearest
      // contour not yet placed, an offset at the stepover winning at once.
      int m = kNoneFound;
      if (k.exists(w + 1) && !k.consumed(w + 1)) {
        if (k.boundary(w + 1)) {
          m = kBoundaryNext;
          boundary_index = w + 1;
        } else if (std::fabs(dist_point_contour(k.contour(w + 1), k.x, k.y) - stepover) <= kAdjacentTolerance) {
          m = w + 1;
          adjacent = true;
        }
      }
      if (m == kNoneFound) {
        float best = 0.0f;
        for (int i = 0; i < n; ++i) {
          if (k.consumed(i)) continue;
          const float d = dist_point_contour(k.contour(i), k.x, k.y);
          if (std::fabs(d - stepover) <= kAdjacentTolerance) {
            m = i;
            adjacent = true;
            break;
          }
          if (m == kNoneFound || d < best) {
            best = d;
            m = i;
          }
        }
        if (m >= 0 && k.boundary(m) && k.chain_end(w)) {
          boundary_index = m;
          m = kBoundaryAfterChain;
        }
      }

      if (m >= 0 && adjacent && !(k.chain_end(w) && k.chain_end(m)) && k.join(w, m)) {
        if (entry_pending[static_cast<size_t>(w)]) pending_entry(w);
        entry_pending[static_cast<size_t>(w)] = false;
        w = m;
        k.place(m);
        freely = false;
        pending_after_run = false;
        last_was_join = true;
        continue;
      }
      if (m >= 0) {
        leave(w);
        last_was_join = false;
        if (k.boundary(m)) {
          --budget;
        } else {
          enter_freely(m, true);
          half_allowed = false;
        }
        k.place(m);
        w = m;
        freely = true;
        continue;
      }
      if (m == kBoundaryNext || m == kBoundaryAfterChain) {
        leave(w);
        w = place_run(boundary_index, false);
        if (k.all_placed()) break;
        continue;
      }
      if (freely || final_entry) last_was_join = false;
      break;
    }
    // The next contour starts a boundary run.
    if (entry_pending[static_cast<size_t>(w)])
      pending_entry(w);
    else
      leave(w);
    w = place_run(w + 1, true);
    if (k.all_placed()) break;
  }

  if (last_was_join && k.kept.found()) {
    float nx, ny;
    const int curve = nearest_on_contour(k.contour(w), k.kept.x, k.kept.y, nx, ny);
    if (curve >= 0) restart_at(k.contour(w), nx, ny, curve);
  } else if (final_entry) {
    give_entry(w);
  }
}

}  // namespace zlevel
