/*
 * Converts single points between the model and computation frames by passing each one through a
 * shared module point and a frame transform chosen by the caller.
 */
#include "zlevel/work_frame.h"

#include "sys/frames.h"

namespace zlevel {
namespace {

constexpr int kModelSlot = 1;

struct WorkFrameState {
  FramePoint point;
};
// Keeps the last converted point between calls; two conversions at once would overwrite each
// other's values.
WorkFrameState work_frame_state;

// The transform's status is not looked at: an undefined frame leaves the point as it is.
template <typename Transform>
void convert(Transform transform, float x, float y, float z, float& xo, float& yo, float& zo) {
  FramePoint& p = work_frame_state.point;
  set_xyz(p, x, y, z);
  // The transform works in place on this array, so when it leaves the array alone the input comes
  // back.
  float v[3] = {p.x, p.y, p.z};
  transform(kModelSlot, v);
  set_xyz(p, v[0], v[1], v[2]);
  get_xyz(p, xo, yo, zo);
}

}  // namespace

void cad_to_calcul(float x, float y, float z, float& xo, float& yo, float& zo) {
  convert(sys::rep_point_to_calcul, x, y, z, xo, yo, zo);
}

void calcul_to_cad(float x, float y, float z, float& xo, float& yo, float& zo) {
  convert(sys::rep_point_from_calcul, x, y, z, xo, yo, zo);
}

void set_xyz(FramePoint& point, float x, float y, float z) {
  point.x = x;
  point.y = y;
  point.z = z;
}

float get_xyz(const FramePoint& point, float& x, float& y, float& z) {
  x = point.x;
  y = point.y;
  z = point.z;
  return z;
}

void reset_work_frame() { work_frame_state = WorkFrameState{}; }

}  // namespace zlevel
