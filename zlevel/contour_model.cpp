/*
 * Supplies the emptying, end-point access and text output of the point, curve, contour and level
 * lists. Printing nests: a level writes its own line and then the text of its contours, which in
 * turn append the text of their curves. The print functions send that finished text to the console
 * in a single write.
 */
#include "zlevel/contour_model.h"

#include "platform/console.h"
#include "sys/reports.h"

namespace zlevel {

void Point2::print() const { platform::con_write(sys::format_text("X : %10.3f, Y : %10.3f\n", x, y)); }

// Head and tail are the same point on a one-point curve, so both pairs come out equal there.
bool Courbe::ends(float& x0, float& y0, float& x1, float& y1) const {
  if (is_empty()) {
    x0 = y0 = x1 = y1 = 0.0f;
    return false;
  }
  get(0)->get(x0, y0);
  get(count() - 1)->get(x1, y1);
  return true;
}

void Courbe::set_ends(float x0, float y0, float x1, float y1) {
  // get returns nullptr for an empty list, so this test must come before the two writes.
  if (is_empty()) return;
  get(0)->set(x0, y0);
  get(count() - 1)->set(x1, y1);
}

// No line marks where a curve starts: curves of 2 and 4 points print as six consecutive lines, and
// only the contour line tells how many curves there are.
std::string Courbe::print_text() const {
  std::string text;
  for (int i = 0; i < count(); ++i)
    text += sys::format_text("X : %10.3f, Y : %10.3f\n", get(i)->x, get(i)->y);
  return text;
}

void Courbe::print() const { platform::con_write(print_text()); }

void Contour::clear() {
  free_all();
  status_ = 1;
  type_ = 0;
  tolerance_ = toler_ = 0.1f;
}

void Contour::reset() {
  free_all();
  status_ = 0;
  type_ = 0;
  tolerance_ = toler_ = 0.0f;
}

std::string Contour::print_text() const {
  std::string text = sys::format_text("Nombre de courbe : %d, Status : %d, Type : %d, Tolerance : %f toler_ : %f \n",
                                      count(), status_, type_, tolerance_, toler_);
  for (int i = 0; i < count(); ++i) text += get(i)->print_text();
  return text;
}

void Contour::print() const { platform::con_write(print_text()); }

// Destroys the contours with their curves and points, so pointers taken from the level earlier no
// longer hold.
void Niveau::clear() {
  free_all();
  geometry_type_ = 1;
  z_ = 0.0f;
  plunge_x_ = plunge_y_ = 0.0f;
}

std::string Niveau::print_text() const {
  std::string text = sys::format_text(
      "Nombre de contour : %d,  Type de geometrie : %d, Z du niveau : %f, Point de percage (X, Y) : (%f ,%f) \n",
      count(), geometry_type_, z_, plunge_x_, plunge_y_);
  for (int i = 0; i < count(); ++i) text += get(i)->print_text();
  return text;
}

void Niveau::print() const { platform::con_write(print_text()); }

}  // namespace zlevel
