#pragma once
// Residual-peak pass insertion: the point, segment and polyline passes of a level's residual
// set put into the level before it is written. A pass near a contour becomes a small
// out-and-back excursion (a bump) in that contour; the others become short contours of their
// own, appended to the level and to the writing sequence so that they are written last.
// Inserted bumps carry attribute 3, so that later searches never choose them. Distances are in
// XY; S is the stepover and w the flat radius of the tool.
#include <vector>

#include "zlevel/contour_linking.h"
#include "zlevel/contour_model.h"

namespace zlevel {

// Tolerance (either sign) of the contours that run on into a nearby segment.
constexpr float kRunOnTolerance = 9000.0f;

// Indices of the unconsumed points that lie within S of a curve of attribute 0 of the contour
// (its last curve excepted) and on that curve's left, in list order.
std::vector<int> find_near_points(const Contour& contour, float stepover, const std::vector<Point3>& points);

// Indices of the first points of the pairs (2i, 2i + 1) that have a point within S of the
// chord of a curve (the last excepted, chords of no length left out) with its foot inside it;
// pairs whose first x is above 90000 are skipped.
std::vector<int> find_near_pairs(const Contour& contour, float stepover, const std::vector<Point3>& segments);
// The same over the curves of attribute 0 whose chord is neither horizontal nor vertical,
// wherever the foot falls, when the nearer point of the pair lies on the curve's left.
std::vector<int> find_near_pairs_left(const Contour& contour, float stepover, const std::vector<Point3>& segments);

// Appends to the contour a cubic from the start of curve lead (leaving along that curve) into
// near, and the straight curve from near to far.
void extend_contour(Contour& contour, int lead, const Point3& near, const Point3& far, float stepover);

// The point passes. Points near a contour of the sequence (walked from its last position down
// to position 1, boundary contours and their continuations passed over) become bumps towards
// them, pulled back by 2w/3; the points left over become contours of one curve from
// (x - w, y - w) to (x, y). window_length (parameter 104) belongs to a cut-out form of the bump
// that the run does not use.
void insert_peak_passes(Niveau& level, WritingSequence& sequence, float stepover, std::vector<Point3>& points,
                        float flat_radius, float window_length);

// The segment passes: contours of tolerance kRunOnTolerance run on through their curves into
// the first segment near them; other contours get a bump to the far end of each segment near
// them; the segments left over become contours of one straight curve, each from w before its
// end nearer to where the path stands.
void insert_segment_passes(Niveau& level, WritingSequence& sequence, float stepover, std::vector<Point3>& segments,
                           float flat_radius);

// Every polyline becomes a contour of straight curves starting w before its first point (a
// polyline of one point a point pass); the stepover has no effect.
void insert_polyline_passes(Niveau& level, WritingSequence& sequence, float stepover,
                            const std::vector<Point3>& polylines, float flat_radius);

}  // namespace zlevel
