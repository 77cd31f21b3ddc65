#pragma once
// Single points between the model frame (slot 1, in which plunge points and holes are written)
// and the computation frame. The conversions go through one module point and are not
// reentrant. An undefined frame, or a point whose x is above 90000, gives the input back.

namespace zlevel {

struct FramePoint {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

// (xo, yo, zo) := (x, y, z) moved from slot 1 to the computation frame.
void cad_to_calcul(float x, float y, float z, float& xo, float& yo, float& zo);

// (xo, yo, zo) := (x, y, z) moved from the computation frame to slot 1.
void calcul_to_cad(float x, float y, float z, float& xo, float& yo, float& zo);

void set_xyz(FramePoint& point, float x, float y, float z);

// x, y, z := the point's coordinates; returns z.
float get_xyz(const FramePoint& point, float& x, float& y, float& z);

// The module point of a new process (for the tests).
void reset_work_frame();

}  // namespace zlevel
