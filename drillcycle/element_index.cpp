/*
 * Sorts the squares around element boxes into a uniform grid and answers a query with the elements
 * listed in the bins it touches. build chooses the bin size, counts the entries per bin, turns the
 * counts into offsets and fills one flat array; candidates reads that array, adds the elements
 * kept outside the grid and sorts the result. A query writes the stamps in seen_ although it is
 * const, so threads must not query one index at the same time.
 */
#include "drillcycle/element_index.h"

#include <algorithm>
#include <cmath>

namespace drillcycle {
namespace {

constexpr int kMostBinsPerSide = 4096;
constexpr long long kMostBinsPerElement = 64;

// Boxes are reals, so in double precision nothing of this overflows.
struct Square {
  int n;
  double x0, x1, y0, y1;
};

bool finite(const Box4& b) {
  return std::isfinite(b[0]) && std::isfinite(b[1]) && std::isfinite(b[2]) && std::isfinite(b[3]);
}

}  // namespace

void ElementIndex::build(int first, int last, const std::function<Box4(int)>& box) {
  *this = ElementIndex{};
  first_ = first;
  // An empty run leaves seen_ empty, which candidates takes as nothing to hand out.
  if (last < first) return;
  seen_.assign(static_cast<std::size_t>(last - first + 1), 0);
  std::vector<Square> squares;
  std::vector<double> sides;
  for (int n = first; n <= last; ++n) {
    const Box4 b = box(n);
    if (!finite(b)) {
      // A box that is not finite has no place in the grid, so the element is offered to each query
      // that is answered and the caller's test decides.
      always_.push_back(n);
      continue;
    }
    // An empty box meets no segment.
    if (!(b[0] <= b[1]) || !(b[2] <= b[3])) continue;
    const double cx = (static_cast<double>(b[0]) + b[1]) / 2, cy = (static_cast<double>(b[2]) + b[3]) / 2;
    // The half side is rounded up twice, by a factor and by 0.001, so that rounding cannot lose an
    // element. A box of 6 by 8 has a half diagonal of 5 and gets about 7.073; a box that is a
    // single point still gets 0.001.
    const double r = 0.5 * std::hypot(static_cast<double>(b[1]) - b[0], static_cast<double>(b[3]) - b[2]) * 1.41422 * 1.0001 + 0.001;
    squares.push_back({n, cx - r, cx + r, cy - r, cy + r});
    sides.push_back(2 * r);
  }
  if (squares.empty()) return;
  double xmin = squares[0].x0, xmax = squares[0].x1, ymin = squares[0].y0, ymax = squares[0].y1;
  for (const Square& s : squares) {
    xmin = std::min(xmin, s.x0);
    xmax = std::max(xmax, s.x1);
    ymin = std::min(ymin, s.y0);
    ymax = std::max(ymax, s.y1);
  }
  std::nth_element(sides.begin(), sides.begin() + static_cast<long>(sides.size() / 2), sides.end());
  const double median = sides[sides.size() / 2];
  const double w = std::max(static_cast<double>(xmax) - xmin, 1e-3), h = std::max(static_cast<double>(ymax) - ymin, 1e-3);
  // The median side keeps a typical square within a few bins, and the root keeps the bins near the
  // number of elements. For 100 squares of side 2 over 200 by 50 the root gives 10, hence 21
  // columns and 6 rows.
  double bin = std::max({median, std::sqrt(w * h / static_cast<double>(squares.size())), w / kMostBinsPerSide,
                         h / kMostBinsPerSide, 1e-3});
  x0_ = xmin;
  y0_ = ymin;
  bin_ = bin;
  columns_ = std::min(kMostBinsPerSide, static_cast<int>(w / bin) + 1);
  rows_ = std::min(kMostBinsPerSide, static_cast<int>(h / bin) + 1);

  // Both passes below take their bins from here; if they differed, the fill would overrun the
  // counted places. The cap of 1e9 keeps the conversion to int defined.
  auto range = [this](const Square& s, int& c0, int& c1, int& r0, int& r1) {
    c0 = std::clamp(static_cast<int>(std::min((s.x0 - x0_) / bin_, 1e9)), 0, columns_ - 1);
    c1 = std::clamp(static_cast<int>(std::min((s.x1 - x0_) / bin_, 1e9)), 0, columns_ - 1);
    r0 = std::clamp(static_cast<int>(std::min((s.y0 - y0_) / bin_, 1e9)), 0, rows_ - 1);
    r1 = std::clamp(static_cast<int>(std::min((s.y1 - y0_) / bin_, 1e9)), 0, rows_ - 1);
  };
  std::vector<int> count(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_) + 1, 0);
  std::vector<char> wide(squares.size(), 0);
  for (std::size_t i = 0; i < squares.size(); ++i) {
    int c0, c1, r0, r1;
    range(squares[i], c0, c1, r0, r1);
    // A square over more than 64 bins would swell members_, so it is kept in always_ instead.
    if (static_cast<long long>(c1 - c0 + 1) * (r1 - r0 + 1) > kMostBinsPerElement) {
      wide[i] = 1;
      always_.push_back(squares[i].n);
      continue;
    }
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c) ++count[static_cast<std::size_t>(r) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(c)];
  }
  start_.assign(count.size(), 0);
  // Counts of 2, 0 and 3 give starts 0, 2, 2 and 5, the last being the total; bin b owns the
  // entries from start_[b] up to start_[b + 1].
  for (std::size_t i = 1; i < count.size(); ++i) start_[i] = start_[i - 1] + count[i - 1];
  members_.assign(static_cast<std::size_t>(start_.back()), 0);
  std::vector<int> fill(start_.begin(), start_.end() - 1);
  for (std::size_t i = 0; i < squares.size(); ++i) {
    if (wide[i]) continue;
    int c0, c1, r0, r1;
    range(squares[i], c0, c1, r0, r1);
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c)
        members_[static_cast<std::size_t>(fill[static_cast<std::size_t>(r) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(c)]++)] =
            squares[i].n;
  }
  std::sort(always_.begin(), always_.end());
}

void ElementIndex::candidates(const Box4& query, std::vector<int>& out) const {
  out.clear();
  if (seen_.empty()) return;
  if (!finite(query)) {
    for (std::size_t i = 0; i < seen_.size(); ++i) out.push_back(first_ + static_cast<int>(i));
    return;
  }
  // A new query number makes all older stamps stale without clearing them. When it wraps to 0, the
  // stamps are cleared once and numbering resumes at 1, since 0 means never taken.
  if (++query_ == 0) {
    std::fill(seen_.begin(), seen_.end(), 0);
    query_ = 1;
  }
  auto take = [&](int n) {
    std::uint32_t& s = seen_[static_cast<std::size_t>(n - first_)];
    if (s == query_) return;
    s = query_;
    out.push_back(n);
  };
  if (columns_ > 0) {
    // floor is needed because a cast would turn -0.5 into column 0 and let a query left of the
    // grid touch it. The values stay doubles until they are cut to the grid, as a far query may
    // not fit an int.
    const double c0 = std::floor((query[0] - x0_) / bin_), c1 = std::floor((query[1] - x0_) / bin_);
    const double r0 = std::floor((query[2] - y0_) / bin_), r1 = std::floor((query[3] - y0_) / bin_);
    if (c1 >= 0 && r1 >= 0 && c0 < columns_ && r0 < rows_) {
      const int ca = static_cast<int>(std::max(c0, 0.0)), cb = static_cast<int>(std::min(c1, columns_ - 1.0));
      const int ra = static_cast<int>(std::max(r0, 0.0)), rb = static_cast<int>(std::min(r1, rows_ - 1.0));
      // A query over more bins than there are elements is answered by all of them.
      if (static_cast<double>(cb - ca + 1) * (rb - ra + 1) > static_cast<double>(seen_.size())) {
        out.clear();
        for (std::size_t i = 0; i < seen_.size(); ++i) out.push_back(first_ + static_cast<int>(i));
        return;
      }
      for (int r = ra; r <= rb; ++r)
        for (int c = ca; c <= cb; ++c) {
          const std::size_t bin = static_cast<std::size_t>(r) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(c);
          for (int k = start_[bin]; k < start_[bin + 1]; ++k) take(members_[static_cast<std::size_t>(k)]);
        }
    }
  }
  for (int n : always_) take(n);
  std::sort(out.begin(), out.end());
}

}  // namespace drillcycle
