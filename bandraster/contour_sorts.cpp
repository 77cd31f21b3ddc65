#include "bandraster/contour_sorts.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace maths {
namespace {

// Straight insertion over the keys v; carry moves the companion entries the same way:
// hold(i) sets entry i aside, shift(j) copies entry j - 1 to j, place(j) puts the held one.
template <class Carry>
void insertion(std::span<float> v, Carry carry) {
  for (std::size_t i = 1; i < v.size(); ++i) {
    const float key = v[i];
    carry.hold(i);
    std::size_t j = i;
    while (j > 0 && v[j - 1] > key) {
      v[j] = v[j - 1];
      carry.shift(j);
      --j;
    }
    v[j] = key;
    carry.place(j);
  }
}

template <class Swap>
void shell(std::span<float> v, Swap swap_along) {
  const int n = static_cast<int>(v.size());
  if (n < 2) return;
  const int passes = truncate_to_int(std::log(static_cast<float>(n)) * 1.4427f + 0.00001f);
  int gap = n / 2;
  // The pass count can exceed log2(n) by one just below a power of two; a gap of 0 would
  // never end its pass.
  for (int pass = 0; pass < passes && gap > 0; ++pass, gap /= 2) {
    for (int i = 0; i + gap < n; ++i) {
      for (int j = i; j >= 0 && v[j] >= v[j + gap]; j -= gap) {
        std::swap(v[j], v[j + gap]);
        swap_along(j, j + gap);
      }
    }
  }
}

template <class T>
struct CarryOne {
  std::span<T> a;
  T held{};
  void hold(std::size_t i) { held = a[i]; }
  void shift(std::size_t j) { a[j] = a[j - 1]; }
  void place(std::size_t j) { a[j] = held; }
};

struct CarryNone {
  void hold(std::size_t) {}
  void shift(std::size_t) {}
  void place(std::size_t) {}
};

struct CarryPoints {
  CarryOne<float> x, y;
  void hold(std::size_t i) { x.hold(i), y.hold(i); }
  void shift(std::size_t j) { x.shift(j), y.shift(j); }
  void place(std::size_t j) { x.place(j), y.place(j); }
};

}  // namespace

void sort_insertion(std::span<float> v) { insertion(v, CarryNone{}); }

void sort_insertion_keyed(std::span<float> v, std::span<int> k) {
  insertion(v.first(std::min(v.size(), k.size())), CarryOne<int>{k});
}

void sort_shell(std::span<float> v) {
  shell(v, [](int, int) {});
}

void sort_shell_keyed(std::span<float> v, std::span<int> k) {
  shell(v.first(std::min(v.size(), k.size())), [&](int a, int b) { std::swap(k[a], k[b]); });
}

void sort_by_distance(Point2 p, std::span<float> x, std::span<float> y) {
  const std::size_t n = std::min(x.size(), y.size());
  std::vector<float> d(n);
  for (std::size_t i = 0; i < n; ++i) d[i] = distance_3d(lift(p), {x[i], y[i], 0.0f});
  insertion(std::span<float>(d), CarryPoints{{x}, {y}});
}

}  // namespace maths
