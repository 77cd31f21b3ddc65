/*
 * Looks for a route from the first point to the last, allowing longer links round by round. The
 * table of all distances is built once and each round runs a fresh Dijkstra search over it. The
 * first round that connects the ends wins, even if a higher limit would allow a shorter route.
 */
#include "bandraster/shortest_path.h"

#include <algorithm>
#include <cmath>

#include "bandraster/geometry_primitives.h"
#include "platform/console.h"
#include "platform/unit_io.h"

namespace maths {
namespace {

// Stands for infinity, so a route whose length reaches this value counts as no route.
constexpr float kNoLink = 99999.0f;

// One round with links up to limit; fills path and returns true when point n is reached.
bool dijkstra(float limit, const std::vector<float>& dist, std::size_t n, std::vector<int>& path,
              float& length) {
  std::vector<float> best(n, kNoLink);
  std::vector<std::size_t> pred(n, 0);
  std::vector<char> visited(n, 0);
  std::size_t current = 0;
  visited[0] = 1;
  best[0] = 0.0f;
  while (current != n - 1) {
    for (std::size_t p = 0; p < n; ++p) {
      if (visited[p]) continue;
      const float link = dist[current * n + p];
      const float sum = (link <= limit ? link : kNoLink) + best[current];
      if (sum < best[p]) {
        best[p] = sum;
        pred[p] = current;
      }
    }
    std::size_t next = n;
    // next == n means nothing reachable is left; equal distances go to the lower index.
    for (std::size_t p = 0; p < n; ++p)
      if (!visited[p] && best[p] < kNoLink && (next == n || best[p] < best[next])) next = p;
    if (next == n) return false;
    visited[next] = 1;
    current = next;
  }
  length = best[n - 1];
  // Predecessors lead back to point 1 through points visited earlier, so the walk fits.
  std::size_t k = n;
  // Filled from the back: for n = 5 and the route 1, 3, 5 the entries become 0, 0, 1, 3, 5.
  for (std::size_t p = n - 1;; p = pred[p]) {
    path[--k] = static_cast<int>(p) + 1;
    if (p == 0 || k == 0) break;
  }
  return true;
}

}  // namespace

float shortest_path(float dmin, float dmax, std::span<const float> x, std::span<const float> y,
                    std::span<const float> z, std::vector<int>& path) {
  const std::size_t n = std::min({x.size(), y.size(), z.size()});
  if (n > 300) platform::stop_with_text(" n > 300");
  path.assign(n, 0);
  // Must come before the search, where n - 1 would wrap around.
  if (n == 0) return 0.0f;
  std::vector<float> dist(n * n);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j)
      dist[i * n + j] = distance_3d({x[i], y[i], z[i]}, {x[j], y[j], z[j]});
  const float step = std::max(std::fabs(dmax - dmin) / 4.0f, 0.2f);
  // dmin 1 and dmax 3 give step 0.5 and 5 rounds, with limits 1 to 3. With dmax 1.3 the step is
  // 0.2 and 2.5 truncates to 2 rounds, so the last limit is 1.2.
  const int rounds = truncate_to_int((dmax - dmin + step) / step);
  float limit = dmin;
  for (int r = 0; r < rounds; ++r, limit += step) {
    float length = 0.0f;
    std::fill(path.begin(), path.end(), 0);
    if (dijkstra(limit, dist, n, path, length)) return length;
  }
  // The zero path tells failure from a real length of 0, where path still ends in n.
  std::fill(path.begin(), path.end(), 0);
  return 0.0f;
}

void cursor_up() { platform::write_list(platform::kConsoleUnit, {"\x1b[2A"}); }

}  // namespace maths
