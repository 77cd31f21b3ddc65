#pragma once
// The filter of one stock section: the profile is resampled, each stretch is kept only where a
// neighbouring section has material within 1.8 times the tool size, short stretches are
// cleaned away, and the result is written as point records with the edges of the empty
// stretches marked. All values are single precision.
#include <array>
#include <cstddef>
#include <vector>

#include "sys/markers.h"
#include "utils/stockfilter/section_stores.h"

namespace stockfilter {

constexpr float kNoMaterial = 10000.0f;   // a height of this or more: no material
constexpr float kSectionCap = 9999.0f;    // current section: above this ...
constexpr float kSectionNoMaterial = 10001.0f;  // ... the height becomes this
constexpr float kEmptyEdge = sys::kNoHeight;  // the height of the edge of an empty stretch
constexpr float kFarDistance = 99999.0f;  // the squared distance searches start from
// More resampled points than this in one section cannot come from a real stock model.
constexpr std::size_t kMaxResampled = 16000000;

struct SamplePoint {
  float a, z;
  bool vertex;  // written out
  bool keep;    // material kept
};

// A neighbouring section in the neighbour buffer: its coordinate, the numbers of its first and
// last point there (an empty range when it has none) and the search cursor.
struct Neighbour {
  float u = 0.0f;
  int first = 0, last = 0, cursor = 0;
};

// The squared distance from p = (u, a, z) to the segment (un, a1, z1)-(un, a2, z2): the nearer
// end, or the foot point when it lies on the segment; 99999 when all are farther.
float segment_distance2(float u, float a, float z, float un, float a1, float z1, float a2, float z2);

// Resamples the read profile in steps of at most 0.5 (segments that touch a place without
// material are not divided). Returns false when more than kMaxResampled points would result.
bool resample(const std::vector<StockPoint>& read, std::vector<SamplePoint>& out);

// Clears the keep flag of each inner point that no neighbour segment with material comes
// within 1.8 r of; the neighbours' cursors move forward as the points do.
void test_points(float u, float r, std::vector<SamplePoint>& points, std::array<Neighbour, 2>& neighbours,
                 const PagedPoints& buffer);

// Empties kept stretches shorter than 1.0, refills empty stretches shorter than 0.2, and marks
// the points at the edges between them as vertices.
void clean_flags(std::vector<SamplePoint>& points);

// Points with no material become empty; returns the point records (a, z) of the section in
// the filtered model, after its coordinate record and up to its end record.
std::vector<StockPoint> section_records(std::vector<SamplePoint>& points);

}  // namespace stockfilter
