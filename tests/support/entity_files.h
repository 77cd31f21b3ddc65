#pragma once
// Entity files (the boundary curves and surfaces that bandraster reads), written line by
// line as a user's CAD export would: a header line of count, rows, type and value, then the
// entity's data lines.
#include <array>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace testkit {

using Xyz = std::array<double, 3>;

struct NurbsEntity {
  std::vector<std::array<double, 4>> points;  // x y z w
  int degree = 3;
  int rational = 0;
  double t0 = 0.0, t1 = 1.0;
  std::vector<double> knots;  // none: the reader builds them
};

class EntityFile {
 public:
  EntityFile& header(long long count, long long rows, int type, double value = 0.0);
  // A line of values, each in the shortest form that reads back to the double.
  EntityFile& line(std::initializer_list<double> values);
  EntityFile& line(const std::vector<double>& values);
  EntityFile& raw(const std::string& text);  // a line as it stands

  EntityFile& bezier(const std::vector<Xyz>& control, int type = 6);
  EntityFile& power(const std::vector<Xyz>& coefficients);
  EntityFile& power_range(double t0, double t1, const std::vector<Xyz>& coefficients);
  EntityFile& polyline2d(const std::vector<std::array<double, 2>>& points);
  EntityFile& polyline3d(const std::vector<Xyz>& points);
  EntityFile& nurbs(const NurbsEntity& n);
  // An arc of radius r about centre from t0 to t1 (radians), with the 3x3 rows and the
  // translation of its transform (the identity when left out).
  EntityFile& arc(double t0, double t1, double r, const Xyz& centre,
                  const std::array<Xyz, 3>& rows = {Xyz{1, 0, 0}, Xyz{0, 1, 0}, Xyz{0, 0, 1}},
                  const Xyz& translation = {0, 0, 0});
  EntityFile& segment(double t0, double t1, const Xyz& start, const Xyz& end);
  EntityFile& scale(double v);
  // A composite curve of the entities of parts, each one complete entity.
  EntityFile& composite(const std::vector<EntityFile>& parts);
  EntityFile& append(const EntityFile& other);

  // The text, lines ended by LF or CR LF.
  std::string text(bool crlf = false) const;
  void write(const std::filesystem::path& file, bool crlf = false) const;

 private:
  std::vector<std::string> lines_;
};

// The shortest text of v that reads back to it.
std::string real_text(double v);

// A closed polygon through the points as a 3-D polyline entity (first point repeated last).
EntityFile closed_polyline(const std::vector<std::array<double, 2>>& corners);

}  // namespace testkit
