#include "cam/sorts.h"

#include <utility>

namespace cam {
namespace {

// Non-recursive quicksort with median of three; ranges of fewer than 12 entries are left to
// straight insertion, except the one that begins at lo, which has no smaller entry below it
// and is partitioned down to single entries.
template <class Key, class Swap>
void quicksort(int lo, int hi, Key key, Swap swap) {
  if (lo >= hi) return;
  struct Range {
    int l, r;
  };
  Range stack[64];
  int depth = 0;
  int l = lo, r = hi;
  for (;;) {
    while (r >= l + 11 || (l == lo && r >= l + 1)) {
      int m = (l + r) / 2;
      if (key(l) > key(m)) swap(l, m);
      if (key(r) < key(m)) {
        swap(m, r);
        if (key(l) > key(m)) swap(l, m);
      }
      const float v = key(m);
      int j = r, i = l;
      for (;;) {
        do --j;
        while (j > lo && v < key(j));
        do ++i;
        while (i < hi && key(i) < v);
        if (j <= i) break;
        swap(i, j);
      }
      if (r - i < j - l) {
        stack[depth++] = {l, j};
        l = i;
      } else {
        stack[depth++] = {i, r};
        r = j;
      }
    }
    if (l != lo) {
      for (int i = l + 1; i <= r; ++i)
        for (int j = i; j > lo && key(j) < key(j - 1); --j) swap(j, j - 1);
    }
    if (depth == 0) return;
    --depth;
    l = stack[depth].l;
    r = stack[depth].r;
  }
}

template <int N>
void sort_records(std::span<float> records, int lo, int hi, int k) {
  if (k < 1 || k > N || lo < 1 || static_cast<size_t>(hi) * N > records.size()) return;
  float* base = records.data() - N;  // record i starts at base + i * N
  quicksort(
      lo, hi, [&](int i) { return base[i * N + k - 1]; },
      [&](int i, int j) {
        for (int c = 0; c < N; ++c) std::swap(base[i * N + c], base[j * N + c]);
      });
}

}  // namespace

void tri3r(std::span<float> records, int lo, int hi, int k) { sort_records<3>(records, lo, hi, k); }

void tri2r(std::span<float> records, int lo, int hi, int k) { sort_records<2>(records, lo, hi, k); }

void triri(std::span<float> keys, std::span<int> values, int lo, int hi) {
  if (lo < 1 || static_cast<size_t>(hi) > keys.size() || static_cast<size_t>(hi) > values.size()) return;
  quicksort(
      lo, hi, [&](int i) { return keys[i - 1]; },
      [&](int i, int j) {
        std::swap(keys[i - 1], keys[j - 1]);
        std::swap(values[i - 1], values[j - 1]);
      });
}

}  // namespace cam
