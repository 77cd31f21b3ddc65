/*
 * Maps points and boxes in two separate ways. One is a process-wide pair of 3x3 matrices with an
 * on flag: ltrfrm loads it from a file, and trfpt and trfinv apply it, or pass the point through
 * while the flag is off. The other goes through the frame slots: repcal and calrep convert a point
 * in opposite directions, and boxrep sends a box's corners through repcal and gathers them with
 * boxext.
 */
#include "cam/global_transform.h"

#include <cmath>
#include <string>

#include "platform/unit_io.h"
#include "sys/expansion.h"
#include "sys/frames.h"
#include "sys/text_helpers.h"

namespace cam {
namespace {

constexpr int kTransformUnit = 33;

struct GlobalTransform {
  bool on = false;
  float forward[3][3] = {};  // [column][row]
  float inverse[3][3] = {};
};

GlobalTransform global_transform;

void apply(const float (&m)[3][3], float x, float y, float z, float& xo, float& yo, float& zo) {
  float p[3] = {x, y, z}, out[3];
  for (int r = 0; r < 3; ++r) out[r] = m[0][r] * p[0] + m[1][r] * p[1] + m[2][r] * p[2];
  xo = out[0];
  yo = out[1];
  zo = out[2];
}

}  // namespace

void ltrfrm() {
  // Cleared first, so an early return leaves the transform off; the flag goes up only after the
  // reads of both matrices.
  global_transform.on = false;
  char name[200];
  int status = 0;
  sys::rechfic("$KVNZONE/transfrm.dat", name, status);
  std::string resolved(sys::trimmed(std::string_view(name, sizeof name)));
  platform::OpenSpec spec;
  spec.status = platform::OpenStatus::old_file;
  if (platform::open_unit(kTransformUnit, resolved, spec, platform::Handle::all) != 0) return;
  int flag = 0;
  platform::read_list(kTransformUnit, {flag});
  if (flag == 1) {
    for (auto* m : {&global_transform.forward, &global_transform.inverse})
      for (int c = 0; c < 3; ++c) platform::read_list(kTransformUnit, {(*m)[c][0], (*m)[c][1], (*m)[c][2]});
    global_transform.on = true;
  }
  platform::close_unit(kTransformUnit);
}

// The point through m when the transform is on, else the point itself.
void transform_if_on(const float (&m)[3][3], float x, float y, float z, float& xo, float& yo, float& zo) {
  if (global_transform.on) {
    apply(m, x, y, z, xo, yo, zo);
    return;
  }
  xo = x;
  yo = y;
  zo = z;
}

void trfpt(float x, float y, float z, float& xo, float& yo, float& zo) {
  transform_if_on(global_transform.forward, x, y, z, xo, yo, zo);
}

void trfinv(float x, float y, float z, float& xo, float& yo, float& zo) {
  transform_if_on(global_transform.inverse, x, y, z, xo, yo, zo);
}

// The matrices stay in memory, but transform_if_on ignores them while the flag is down.
void trfoff() { global_transform.on = false; }

void repcal(float x, float y, float z, float& xo, float& yo, float& zo, int q) {
  float in[3] = {x, y, z}, out[3];
  int status = 0;
  sys::ptvcal(q, in, out, status);
  xo = out[0];
  yo = out[1];
  zo = out[2];
}

void calrep(float x, float y, float z, float& xo, float& yo, float& zo, int q) {
  float in[3] = {x, y, z}, out[3];
  int status = 0;
  sys::ptdcal(q, in, out, status);
  xo = out[0];
  yo = out[1];
  zo = out[2];
}

void boxext(float x, float y, float z, float* box) {
  const float p[3] = {x, y, z};
  for (int k = 0; k < 3; ++k) {
    // Two separate tests, since the first point put in an inverted box must set both ends: 5 is
    // below 999999 and also above -999999.
    if (p[k] < box[2 * k]) box[2 * k] = p[k];
    if (p[k] > box[2 * k + 1]) box[2 * k + 1] = p[k];
  }
}

void boxrep(const float* box, float* out, int q) {
  float o[3], t[3];
  repcal(0, 0, 0, o[0], o[1], o[2], q);
  repcal(0, 0, 10, t[0], t[1], t[2], q);
  // The images of (0, 0, 0) and (0, 0, 10) agree in x and y within 0.001 when the slot's Z stays
  // parallel to the computation Z.
  const bool tilts = std::fabs(o[0] - t[0]) > 0.001f || std::fabs(o[1] - t[1]) > 0.001f;
  float result[6] = {999999.0f, -999999.0f, 999999.0f, -999999.0f, 999999.0f, -999999.0f};
  const float xmin = box[0], xmax = box[1], ymin = box[2], ymax = box[3], zmin = box[4], zmax = box[5];
  const float corners[8][3] = {{xmin, ymin, zmin}, {xmax, ymin, zmin}, {xmax, ymax, zmin}, {xmin, ymax, zmin},
                               {xmin, ymin, zmax}, {xmax, ymin, zmax}, {xmax, ymax, zmax}, {xmin, ymax, zmax}};
  // Without tilt, height does not change x or y: the four lower corners give their extent, and one
  // upper corner gives the other end of z.
  const int count = tilts ? 8 : 5;
  for (int i = 0; i < count; ++i) {
    float c[3];
    repcal(corners[i][0], corners[i][1], corners[i][2], c[0], c[1], c[2], q);
    boxext(c[0], c[1], c[2], result);
  }
  for (int k = 0; k < 6; ++k) out[k] = result[k];
}

void reset_global_transform() { global_transform = GlobalTransform{}; }

}  // namespace cam
