#pragma once
// Curve file to points: an entity file (entity_reader.h) becomes one list of 3-D points.
// Each curve entity is sampled with a point count chosen from its curvature, chains of
// consecutive entities are joined where they meet, and a separator follows each entity that
// does not join. Curve mode only: the sampler's surface mode and its debug options have no
// user in the suite.
#include <string_view>
#include <vector>

#include "bandraster/entity_eval.h"

namespace bandraster {

// The separator that follows an entity's points.
constexpr float kCurveSeparator = 100000.0f;

// Statuses of trtcrv.
constexpr int kCurvesRead = 0;
constexpr int kCurvesNotOpened = 1;
constexpr int kCurvesListFull = 2;

// Reads the whole entity file name into points (at most capacity points; points is
// replaced). Every evaluated point is multiplied by the scale factor (scale, or scale times
// the value of a scale record) and stored divided by scale; separators and any point whose
// |z| is 90000 or more are stored as they stand. tolerance becomes the sampler's chord
// tolerance. Returns 0, 1 when the file cannot be opened (no point) or 2 when the list is full
// (the points gathered so far, the rest of the file unread). Read errors stop the program
// (entity_reader.h).
int trtcrv(float scale, std::string_view name, int capacity, std::vector<CurvePoint>& points, float tolerance);

// The same with the chord tolerance 0.001.
int trtcrv_fine(float scale, std::string_view name, int capacity, std::vector<CurvePoint>& points);

// Sets the option flag of the reader from "?CFG/nurbsopt.dat" (1 when it resolves).
void nurbsopt_check();

// Joins chains across separators: a separator (z above 90000) whose next point equals the
// last point kept (within 0.001 in x, y and z) goes, and so does that last point.
void squeeze_duplicates(std::vector<CurvePoint>& points);

// The wanted number of points of a span from its n + 1 samples and the chord tolerance e;
// length := the sample polygon's length (0.01 for a span that comes back on itself and wants
// 2 points).
int wanted_points(const std::vector<CurvePoint>& samples, float e, float& length);

// The surface point routine of the curve-only programs: leaves the point as it is.
void surface_point_stub(int surface, float u, float v, CurvePoint& point);

// Back to the sampler of a new process (tests).
void reset_curve_sampler();

}  // namespace bandraster
