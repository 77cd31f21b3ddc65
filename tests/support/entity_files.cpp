/*
 * Collects an entity file as a list of text lines without their line ends, which are added only
 * when the text is made. The entity methods write a header with their type number and then the
 * data through line() and raw(), and return the object so that calls chain. Since a finished
 * entity is just a run of lines, composite() can nest others by copying their lines after its own
 * header.
 */
#include "tests/support/entity_files.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace testkit {

std::string real_text(double v) {
  char buf[40];
  // Tries more digits until the text reads back equal: 0.5 stops at one digit, 0.125 at three. 17
  // digits are enough for any finite double.
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  return buf;
}

EntityFile& EntityFile::header(long long count, long long rows, int type, double value) {
  lines_.push_back(std::to_string(count) + " " + std::to_string(rows) + " " + std::to_string(type) + " " +
                   real_text(value));
  return *this;
}

EntityFile& EntityFile::line(std::initializer_list<double> values) { return line(std::vector<double>(values)); }

EntityFile& EntityFile::line(const std::vector<double>& values) {
  std::string s;
  // The space goes before a value only when the line already has text, so {1, 0.5} gives "1 0.5"
  // with no blank at either end.
  for (double v : values) s += (s.empty() ? "" : " ") + real_text(v);
  lines_.push_back(s);
  return *this;
}

EntityFile& EntityFile::raw(const std::string& text) {
  lines_.push_back(text);
  return *this;
}

EntityFile& EntityFile::bezier(const std::vector<Xyz>& control, int type) {
  header(static_cast<long long>(control.size()), 1, type);
  for (const Xyz& p : control) line({p[0], p[1], p[2]});
  return *this;
}

EntityFile& EntityFile::power(const std::vector<Xyz>& coefficients) {
  header(static_cast<long long>(coefficients.size()), 1, 4);
  for (const Xyz& p : coefficients) line({p[0], p[1], p[2]});
  return *this;
}

EntityFile& EntityFile::power_range(double t0, double t1, const std::vector<Xyz>& coefficients) {
  // The count covers the coefficients alone; the line with the range comes on top of it.
  header(static_cast<long long>(coefficients.size()), 1, 5);
  line({t0, t1});
  for (const Xyz& p : coefficients) line({p[0], p[1], p[2]});
  return *this;
}

EntityFile& EntityFile::polyline2d(const std::vector<std::array<double, 2>>& points) {
  header(static_cast<long long>(points.size()), 1, 2);
  for (const auto& p : points) line({p[0], p[1]});
  return *this;
}

EntityFile& EntityFile::polyline3d(const std::vector<Xyz>& points) {
  header(static_cast<long long>(points.size()), 1, 22);
  for (const Xyz& p : points) line({p[0], p[1], p[2]});
  return *this;
}

EntityFile& EntityFile::nurbs(const NurbsEntity& n) {
  header(static_cast<long long>(n.points.size()), 1, 9);
  // The weight is written as the fourth value whether or not rational is set.
  for (const auto& p : n.points) line({p[0], p[1], p[2], p[3]});
  raw(std::to_string(n.degree));
  raw(std::to_string(n.rational));
  line({n.t0, n.t1});
  raw("knots");
  raw(std::to_string(n.knots.size()));
  // Without knots the count line says 0 and no line of values follows, not even an empty one; the
  // closing word is still written.
  if (!n.knots.empty()) line(n.knots);
  raw("end");
  return *this;
}

EntityFile& EntityFile::arc(double t0, double t1, double r, const Xyz& centre, const std::array<Xyz, 3>& rows,
                            const Xyz& translation) {
  // The counts stay 1 although eight lines make up the entity: header, range, radius, centre,
  // three matrix rows and translation.
  header(1, 1, 14);
  line({t0, t1});
  line({r});
  line({centre[0], centre[1], centre[2]});
  for (const Xyz& row : rows) line({row[0], row[1], row[2]});
  line({translation[0], translation[1], translation[2]});
  return *this;
}

EntityFile& EntityFile::segment(double t0, double t1, const Xyz& start, const Xyz& end) {
  header(1, 1, 27);
  line({t0, t1});
  line({start[0], start[1], start[2]});
  line({end[0], end[1], end[2]});
  return *this;
}

EntityFile& EntityFile::scale(double v) {
  header(1, 1, 100);
  line({v});
  return *this;
}

EntityFile& EntityFile::composite(const std::vector<EntityFile>& parts) {
  // The header counts parts, not lines, so a part that held two entities would be counted as one.
  header(static_cast<long long>(parts.size()), 1, 15);
  for (const EntityFile& p : parts) append(p);
  return *this;
}

EntityFile& EntityFile::append(const EntityFile& other) {
  lines_.insert(lines_.end(), other.lines_.begin(), other.lines_.end());
  return *this;
}

std::string EntityFile::text(bool crlf) const {
  std::string out;
  // The last line gets its end too, so texts can be joined without running two lines together.
  for (const std::string& l : lines_) out += l + (crlf ? "\r\n" : "\n");
  return out;
}

void EntityFile::write(const std::filesystem::path& file, bool crlf) const {
  // Binary mode keeps the line ends exactly as text() made them.
  std::ofstream(file, std::ios::binary) << text(crlf);
}

EntityFile closed_polyline(const std::vector<std::array<double, 2>>& corners) {
  std::vector<Xyz> points;
  for (const auto& c : corners) points.push_back({c[0], c[1], 0.0});
  // Three corners give a polyline of 4 points. With no corners there is no first point to repeat,
  // and the entity is a header with count 0.
  if (!corners.empty()) points.push_back({corners[0][0], corners[0][1], 0.0});
  return EntityFile().polyline3d(points);
}

}  // namespace testkit
