/*
 * Turns the text records of an open unit into curves and surfaces. The position of the unit ties
 * the calls together: a header is read first, and its count and type decide which records follow.
 * licrba passes a composite to liccmp, which calls licrba again for its sub-curves, and other
 * curves to licorb; lisrfa reaches its curves through licrba too. A positive result is a block of
 * the store, while a negative one says that the data went to the shared current curve, where a
 * later curve may replace it.
 */
#include "bandraster/entity_reader.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "bandraster/entity_eval.h"
#include "bandraster/entity_stops.h"
#include "bandraster/entity_store.h"
#include "cam/part_model.h"
#include "platform/console.h"
#include "platform/unit_io.h"
#include "sys/run_marker.h"

namespace bandraster {
namespace {

using platform::Handle;

struct ReaderState {
  int nurbs_option = 0;
} reader_state;

// Shows the line that a read failed on: back one line, read it again and print it.
void show_line(int unit, const char* format) {
  // The failed read has already passed the record, so the unit steps back once before the line is
  // read as text. If that read fails too, 80 blanks are printed.
  platform::backspace_unit(unit, Handle::all);
  std::string line(80, ' ');
  if (platform::read_fmt(unit, "(a)", {line}, Handle::all) != platform::kIoOk) line.assign(80, ' ');
  platform::write_fmt(platform::kConsoleUnit, format, {line});
}

constexpr const char* kLineFormat = "(' line=[',A,']')";

bool all_finite(const float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

[[noreturn]] void reals_error(int unit, int n) {
  show_line(unit, kLineFormat);
  entity_fatal("lirels", "erreur de lecture de % reels", {n});
}

// n double-precision reals in one read, with the errors of lirels.
void read_doubles(int unit, double* values, int n) {
  const int st = platform::read_list(unit, {std::span<double>(values, static_cast<std::size_t>(n))}, Handle::all);
  bool ok = st == platform::kIoOk;
  for (int i = 0; ok && i < n; ++i) ok = std::isfinite(values[i]);
  if (!ok) reals_error(unit, n);
}

// One character is asked for, but a formatted read uses up the whole record, so this passes one
// line. The status is dropped, and an end of file is left to the next read.
void skip_line(int unit) {
  std::string dummy(1, ' ');
  platform::read_fmt(unit, "(a)", {dummy}, Handle::all);
}

// The rows are put right before the type is tested: a header of 0 0 1 becomes 1 1 1 and stays type
// 1, where the other order would make it type 2. A negative count passes through, and the loops
// over it then run zero times.
void normalise_header(int& count, int& rows, int& type) {
  if (count == 0) count = 1;
  if (rows == 0) rows = 1;
  if (type == 1 && rows != 1) type = 2;
}

void put(int index, float v) { set_store_word(index, v); }

void read_control_points(int unit, int count) {
  CurrentCurve& c = current_curve();
  // The current curve is shared, so points left by an earlier curve have to go before new ones are
  // appended.
  c.x.clear(), c.y.clear(), c.z.clear();
  for (int i = 0; i < count; ++i) {
    double p[3];
    read_doubles(unit, p, 3);
    c.x.push_back(p[0]);
    c.y.push_back(p[1]);
    c.z.push_back(p[2]);
  }
}

// The arc takes its block first and the transform second, so that a + 8 can hold the distance
// between them. In an empty store the arc lands at 1 and, after its 8 words, the transform at 10:
// the distance is 9.
int read_arc(int unit) {
  const int a = alltyp(kTypeArc);
  float v[3];
  lirels(unit, v, 2);
  put(a + 2, v[0]), put(a + 3, v[1]);
  CurrentCurve& c = current_curve();
  c.t0 = v[0], c.t1 = v[1];
  lirels(unit, v, 1);
  put(a + 4, v[0]);
  lirels(unit, v, 3);
  for (int k = 0; k < 3; ++k) put(a + 5 + k, v[k]);
  const int m = alltyp(kTypeTransform);
  put(a + 8, static_cast<float>(m - a));
  // Each record is a row of the 3x3 part, while the store keeps columns: the first goes to m + 2,
  // m + 5 and m + 8, the second to m + 3, m + 6 and m + 9. The translation then fills m + 11 to m
  // + 13, the end of the block.
  for (int i = 1; i <= 3; ++i) {
    lirels(unit, v, 3);
    put(m + 1 + i, v[0]), put(m + 4 + i, v[1]), put(m + 7 + i, v[2]);
  }
  lirels(unit, v, 3);
  for (int k = 0; k < 3; ++k) put(m + 11 + k, v[k]);
  c.arc = a;
  return a;
}

int read_segment(int unit) {
  const int a = alltyp(kTypeSegment);
  float v[3];
  lirels(unit, v, 2);
  put(a + 2, v[0]), put(a + 3, v[1]);
  for (int e = 0; e < 2; ++e) {
    lirels(unit, v, 3);
    for (int k = 0; k < 3; ++k) put(a + 4 + 3 * e + k, v[k]);
  }
  return a;
}

void read_polyline(int unit, int count, int dims, float tolerance) {
  if (count > kPolylineMax) {
    for (int u : {platform::kConsoleUnit, platform::kErrorUnit}) {
      platform::write_list(u, {"Software error in subroutine litype2 "});
      platform::write_list(u, {count, " : >", kPolylineMax});
    }
    cam::fertou();
    entity_plain_stop("Software error in subroutine litype2");
  }
  CurrentCurve& c = current_curve();
  c.px.clear(), c.py.clear(), c.pz.clear();
  for (int i = 0; i < count; ++i) {
    // Zeroed for each point, so that a read of two values leaves Z at 0.
    float p[3] = {0.0f, 0.0f, 0.0f};
    lirels(unit, p, dims);
    c.px.push_back(p[0]);
    c.py.push_back(p[1]);
    c.pz.push_back(p[2]);
  }
  thin_polyline(c.px, c.py, c.pz, tolerance);
}

// The NURBS of type 9 with count control points.
void linurb(int unit, int count) {
  // Built in a local curve and moved over at the end, so that a failed read or a refused curve
  // leaves the current NURBS as it was.
  NurbsCurve n;
  for (int i = 0; i < count; ++i) {
    float p[4];
    lirels(unit, p, 4);
    n.x.push_back(p[0]), n.y.push_back(p[1]), n.z.push_back(p[2]), n.w.push_back(p[3]);
  }
  liints(unit, &n.degree, 1);
  liints(unit, &n.rational, 1);
  float range[2];
  lirels(unit, range, 2);
  n.t0 = range[0], n.t1 = range[1];
  skip_line(unit);
  int k = 0;
  liints(unit, &k, 1);
  // With 4 points of degree 3 the knot count must be 4 + 3 + 1 = 8, or 0 to have the knots made
  // here. Refusing p >= points also keeps the divisor points - p below at 1 or more.
  const int points = n.count(), p = n.degree;
  // Knots beyond the ones the control points and the degree use would be read past the arrays
  // of the evaluation; such a curve is refused.
  if (p < 0 || p >= points || (k != 0 && k != points + p + 1))
    entity_fatal("linurb", "Invalid NURBS: % points, degree %, % knots", {points, p, k});
  // The fourth value of a point is read in either case but counts as a weight only when the flag
  // is 1. Otherwise equal weights make the curve non-rational.
  if (n.rational != 1) std::fill(n.w.begin(), n.w.end(), 1.0f);
  if (k > 0) {
    n.knots.resize(static_cast<std::size_t>(k));
    lirels(unit, n.knots.data(), k);
    // Knots must not decrease, so each is raised to the largest one before it: 0 0 1 0.5 2 becomes
    // 0 0 1 1 2.
    float largest = n.knots[0];
    for (float& v : n.knots) {
      v = std::max(v, largest);
      largest = v;
    }
  } else {
    // Evenly spaced knots with p + 1 equal ones at each end: for 5 points of degree 2 on the range
    // 0 to 3 the step is 1 and the 8 knots are 0 0 0 1 2 3 3 3.
    const int total = points + p + 1;
    const float step = (n.t1 - n.t0) / static_cast<float>(points - p);
    for (int i = 0; i < total; ++i) {
      if (i <= p)
        n.knots.push_back(n.t0);
      else if (i >= points)
        n.knots.push_back(n.t1);
      else
        n.knots.push_back(n.t0 + static_cast<float>(i - p) * step);
    }
  }
  skip_line(unit);
  n.t1 = std::min(n.t1, n.knots.back());
  const std::vector<float>& kv = n.knots;
  // Exact comparison is enough, since a float holds these whole numbers without rounding. A vector
  // that starts this way keeps its knots whatever the option says.
  const bool unclamped_start = kv.size() >= 4 && kv[0] == -3.0f && kv[1] == -2.0f && kv[2] == -1.0f && kv[3] == 0.0f;
  if (reader_state.nurbs_option == 0 && !unclamped_start) {
    // Clamping copies knot p over the ones before it and knot number points over the ones after
    // it: for 4 points of degree 3, 0 1 2 3 4 5 6 7 becomes 3 3 3 3 4 4 4 4. The two ranges cannot
    // overlap because p is below points.
    const std::size_t total = n.knots.size(), q = static_cast<std::size_t>(p);
    for (std::size_t i = 0; i <= q; ++i) n.knots[i] = n.knots[q];
    for (std::size_t i = total - 1 - q; i < total; ++i) n.knots[i] = n.knots[total - 1 - q];
  }
  current_curve().nurbs = std::move(n);
}

// The range of a curve that a surface or a composite holds: its block's, or for a curve held
// outside the store 0 and 1 (a type 5 curve its read range).
void curve_range(int curve, float& t0, float& t1) {
  // A type 5 range exists only in the current curve, so this has to be called before another curve
  // is read.
  if (curve > 0) {
    block_range(curve, t0, t1);
  } else if (curve == -5) {
    t0 = current_curve().t0, t1 = current_curve().t1;
  } else {
    t0 = 0.0f, t1 = 1.0f;
  }
}

// A block becomes its distance from a. Minus a type passes through unchanged, and the code that
// frees entities skips such a word because it is not positive.
float relative(int curve, int a) { return static_cast<float>(curve > 0 ? curve - a : curve); }

}  // namespace

void li15(int& count, int& rows, int& type, float& value, int& end) {
  end = 0;
  const int st = platform::read_list(kEntityUnit, {count, rows, type, value}, Handle::all);
  // The end of the file is an ordinary result here and returns before the header is normalised, so
  // the caller must test end before using the other values.
  if (st == platform::kIoEnd) {
    end = 1;
    return;
  }
  if (st != platform::kIoOk) {
    notify_entity_stop("Software error in subroutine li15");
    cam::fertou();
    platform::con_list("   Software error in subroutine li15 ");
    platform::con_list("  whilst reading surface.dat or kvn file  ");
    sys::trtmsg(" Software error in subroutine li15 ");
    sys::trterr(0, " ");
  }
  normalise_header(count, rows, type);
}

void litete(int unit, int& count, int& rows, int& type, float& value, int& end) {
  end = 0;
  const int st = platform::read_list(unit, {count, rows, type, value}, Handle::all);
  if (st == platform::kIoEnd) {
    end = 1;
    return;
  }
  if (st != platform::kIoOk) {
    show_line(unit, kLineFormat);
    entity_fatal("litete", "Erreur de lecture");
  }
  normalise_header(count, rows, type);
}

int licrba(int unit) {
  int count = 0, rows = 0, type = 0, end = 0;
  float value = 0.0f;
  litete(unit, count, rows, type, value, end);
  // A curve is required at this point, so the end of the file, which litete merely reports,
  // becomes an error.
  if (end != 0) {
    show_line(unit, kLineFormat);
    entity_fatal("licrba", "Unexpected EOF unit %", {unit});
  }
  if (type == kTypeComposite) return liccmp(unit, count);
  return licorb(unit, count, rows, type, value);
}

int licorb(int unit, int count, int /*rows*/, int& type, float /*value*/) {
  CurrentCurve& c = current_curve();
  switch (type) {
    case kTypeArc: return read_arc(unit);
    case kTypeSegment: return read_segment(unit);
    case 2: litype2(unit, count); break;
    case 22:
      litype22(unit, count);
      // Changed before the result is formed: a 22 returns -1, and a composite or surface that
      // holds it records type 1.
      type = 1;
      break;
    case 1:
    case 4:
    case 6:
      c.t0 = 0.0f, c.t1 = 1.0f;
      read_control_points(unit, count);
      break;
    case 5: {
      float range[2];
      lirels(unit, range, 2);
      c.t0 = range[0], c.t1 = range[1];
      read_control_points(unit, count);
      break;
    }
    case 9: linurb(unit, count); break;
    default: entity_fatal("licorb", "Type de courbe % inconnu", {type});
  }
  return -type;
}

int liccmp(int unit, int count) {
  // The block is taken whole before a sub-curve is read: a count of 2 needs 3 * 2 + 4 = 10 words,
  // four for the composite and three for each curve.
  const int size = composite_size(count);
  const int a = store_alloc(size);
  if (a == 0) entity_fatal("liccmp", "Not enough memory (% needed) for % curves", {size, count});
  put(a + 1, static_cast<float>(kTypeComposite));
  put(a + 2, 0.0f);
  put(a + 4, static_cast<float>(count));
  // The running parameter of the composite: a block adds the length of its range, a curve outside
  // the store adds 1. Blocks with ranges 0 to 2 and 1 to 4 give the ends 2 and 5, and a + 3
  // receives 5.
  float total = 0.0f;
  for (int j = 1; j <= count; ++j) {
    const int curve = licrba(unit);
    float t0 = 0, t1 = 1;
    curve_range(curve, t0, t1);
    const float length = curve > 0 ? t1 - t0 : 1.0f;
    put(a + 2 + 3 * j, relative(curve, a));
    put(a + 3 + 3 * j, static_cast<float>(curve > 0 ? btbtyp(curve) : -curve));
    total += length;
    put(a + 4 + 3 * j, total);
  }
  put(a + 3, total);
  return a;
}

int lisrfa(int unit, int type, float value) {
  if (type == kTypeRuled) {
    const int a = alltyp(kTypeRuled);
    put(a + 2, value);
    int ints[2];
    liints(unit, ints, 2);
    put(a + 9, static_cast<float>(ints[0])), put(a + 10, static_cast<float>(ints[1]));
    // A record with the range stands before each of the two curves, so range and curve must be
    // read in turn. The ranges go to a + 3, a + 4 and a + 5, a + 6, the curves to a + 7 and a + 8.
    for (int k = 0; k < 2; ++k) {
      float range[2];
      lirels(unit, range, 2);
      put(a + 3 + 2 * k, range[0]), put(a + 4 + 2 * k, range[1]);
      put(a + 7 + k, relative(licrba(unit), a));
    }
    return a;
  }
  if (type == kTypeRevolution) {
    const int a = alltyp(kTypeRevolution);
    put(a + 2, value);
    float v[9];
    lirels(unit, v, 2);
    put(a + 5, v[0]), put(a + 6, v[1]);
    for (int k = 0; k < 3; ++k) lirels(unit, v + 3 * k, 3);
    for (int k = 0; k < 9; ++k) put(a + 7 + k, v[k]);
    float frames[24];
    revolution_frames({v[0], v[1], v[2]}, {v[3], v[4], v[5]}, {v[6], v[7], v[8]}, frames);
    for (int k = 0; k < 24; ++k) put(a + 16 + k, frames[k]);
    // The profile comes last in the file, so the words that depend on it, its range in a + 3 and a
    // + 4 included, are filled after the 24 frame words at a + 16 to a + 39.
    const int profile = licrba(unit);
    float t0 = 0, t1 = 1;
    curve_range(profile, t0, t1);
    put(a + 3, t0), put(a + 4, t1);
    put(a + 40, static_cast<float>(profile > 0 ? btbtyp(profile) : -profile));
    put(a + 41, relative(profile, a));
    return a;
  }
  entity_fatal("lisrfa", "Surface type % unknown", {type});
}

void liints(int unit, int* values, int n) {
  const int st = platform::read_list(unit, {std::span<int>(values, static_cast<std::size_t>(n))}, Handle::all);
  if (st != platform::kIoOk) {
    show_line(unit, kLineFormat);
    entity_fatal("liints", "erreur de lecture de % entiers", {n});
  }
}

void lirels(int unit, float* values, int n) {
  const int st = platform::read_list(unit, {std::span<float>(values, static_cast<std::size_t>(n))}, Handle::all);
  // The status is tested first, so the values are examined only after a read that succeeded.
  if (st != platform::kIoOk || !all_finite(values, n)) reals_error(unit, n);
}

void litype2(int unit, int count) { read_polyline(unit, count, 2, 0.0001f); }
void litype22(int unit, int count) { read_polyline(unit, count, 3, 0.001f); }

void thin_polyline(std::vector<float>& x, std::vector<float>& y, std::vector<float>& z, float tolerance) {
  const std::size_t n = x.size();
  if (n < 3) return;
  auto at = [&](std::size_t i) { return CurvePoint{x[i], y[i], z[i]}; };
  std::vector<std::size_t> kept = {0};
  std::size_t anchor = 0;
  for (std::size_t s = 1; s < n; ++s) {
    // Even on a straight run a chord spans at most 20 steps: of 22 points in line, candidate 21
    // forces a cut, and points 0, 20 and 21 remain.
    bool cut = s - anchor > 20;
    for (std::size_t q = anchor + 1; !cut && q < s; ++q)
      cut = point_segment_distance(at(q), at(anchor), at(s)) > tolerance;
    if (cut) {
      // The previous candidate still passed, so it is kept and starts the next chord. A cut needs
      // a point between anchor and s, so s - 1 lies beyond the old anchor and the kept indices
      // strictly rise.
      anchor = s - 1;
      kept.push_back(anchor);
    }
  }
  if (kept.back() != n - 1) kept.push_back(n - 1);
  // Rising indices mean kept[i] >= i, so the forward copy within the same arrays does not
  // overwrite a point that is still to be read.
  for (std::size_t i = 0; i < kept.size(); ++i) {
    x[i] = x[kept[i]];
    y[i] = y[kept[i]];
    z[i] = z[kept[i]];
  }
  x.resize(kept.size()), y.resize(kept.size()), z.resize(kept.size());
}

void skip_entity_comments(int unit) {
  for (;;) {
    std::string first(1, ' ');
    // An end of file or a read error ends the loop without a message and without stepping back.
    if (platform::read_fmt(unit, "(a1)", {first}, Handle::all) != platform::kIoOk) return;
    if (first[0] != '#') {
      platform::backspace_unit(unit, Handle::all);
      return;
    }
  }
}

void set_nurbs_option(int flag) { reader_state.nurbs_option = flag; }
int nurbs_option() { return reader_state.nurbs_option; }

// The option flag is the only state kept here; the current curve is not touched.
void reset_entity_reader() { reader_state = ReaderState{}; }

}  // namespace bandraster
