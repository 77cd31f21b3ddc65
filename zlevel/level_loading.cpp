/*
 * Builds one level per call by running the stream's records through a small state machine. Points
 * gather in a curve, a curve-ending record moves that curve into the current contour, and the next
 * contour start or the level end moves the contour into the level or the residual set. Curve,
 * contour and target set are local to the call, so the stream and its read position are what one
 * call leaves to the next.
 */
#include "zlevel/level_loading.h"

#include "cam/stored_integers.h"
#include "sys/reports.h"
#include "zlevel/curve_geometry.h"
#include "zlevel/level_stream.h"

namespace zlevel {
namespace {

// Appends the curve being built to the contour, split into cubic pieces when it has more
// points than one Bezier curve holds; an empty curve is left out.
void append_curve(Contour& contour, const Courbe& curve) {
  const int n = curve.count();
  if (n == 0) return;
  if (n <= kMaxCurvePoints) {
    contour.append(curve);
    return;
  }
  // Stepping by one less than the piece size makes each piece start on the last point of the one
  // before: with 4 points per piece, 7 points give 0..3 and 3..6. Stopping at n - 1 avoids a last
  // piece of a single point.
  for (int start = 0; start < n - 1; start += kMaxCurvePoints - 1) {
    Courbe piece;
    piece.set_attribute(curve.attribute());
    for (int i = start; i < n && i < start + kMaxCurvePoints; ++i) piece.append(*curve.get(i));
    contour.append(piece);
  }
}

}  // namespace

int read_level(std::FILE*& stream, Niveau& level, Niveau& residual, LevelEnd* end) {
  Point2 point;
  Courbe curve;
  Contour contour;
  bool to_residual = false;
  bool any_record = false;

  // A contour with at least one curve goes to its set, and the next one starts reset.
  auto close_contour = [&] {
    if (contour.is_empty()) return;
    (to_residual ? residual : level).append(contour);
    contour.reset();
  };

  char tag = 0;
  float v1 = 0.0f, v2 = 0.0f;
  RecordRead how = RecordRead::kEndOfStream;
  while (stream != nullptr && (how = next_record(stream, tag, v1, v2)) == RecordRead::kRecord) {
    any_record = true;
    switch (tag) {
      case 'n':
        level.set_z(v1);
        level.set_geometry_type(cam::truncated_int(v2));
        residual.set_z(v1);
        residual.set_geometry_type(cam::truncated_int(v2));
        break;
      case 'b':
        level.set_plunge_point(v1, v2);
        residual.set_plunge_point(v1, v2);
        break;
      case 'c':
      case 'r':
        // Must run before the type and the target change, because it files the previous contour by
        // the old to_residual.
        close_contour();
        contour.set_type(cam::truncated_int(v2));
        to_residual = tag == 'r';
        break;
      case 'd': contour.set_status(cam::truncated_int(v1)); break;
      case 'p':
        point.set(v1, v2);
        curve.append(point);
        break;
      case 'm':
        append_curve(contour, curve);
        curve.reset();
        break;
      case 'f':
        contour.set_tolerance(v1);
        contour.set_toler(v1);
        // After an 'm' with no further points the curve is empty here, and append_curve passes
        // over it.
        append_curve(contour, curve);
        curve.reset();
        break;
      case 'e':
        close_contour();
        if (end != nullptr) *end = LevelEnd::kLevel;
        // The stream stays open, placed at the first record of the next level.
        return 1;
      default: break;
    }
  }
  if (stream != nullptr) {
    std::fclose(stream);
    stream = nullptr;
  }
  if (end != nullptr) {
    switch (how) {
      case RecordRead::kShortRecord: *end = LevelEnd::kShortRecord; break;
      case RecordRead::kUnknownTag: *end = LevelEnd::kUnknownTag; break;
      // how starts as kEndOfStream, so a null stream reports that too; any_record separates an end
      // between levels from one after, say, 'n' and 'p'.
      default: *end = any_record ? LevelEnd::kLevelWithoutEnd : LevelEnd::kEndOfStream; break;
    }
  }
  return 0;
}

std::string level_end_warning(LevelEnd end, int level_number) {
  const char* why = nullptr;
  switch (end) {
    case LevelEnd::kLevelWithoutEnd: why = "no end of level"; break;
    case LevelEnd::kShortRecord: why = "short record"; break;
    case LevelEnd::kUnknownTag: why = "unknown record"; break;
    default: return {};
  }
  return sys::format_text(" *** Warning : the level stream ends inside level %d (%s);"
                          " the tool path holds the levels before it. \n",
                          level_number, why);
}

}  // namespace zlevel
