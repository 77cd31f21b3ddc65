#pragma once
// The zone's optional global 3x3 transform (transfrm.dat), and points and boxes between a
// frame slot and the computation frame.
#include <span>

namespace cam {

// Reads "$KVNZONE/transfrm.dat" on unit 33: a flag line (1 = on), then when on the forward
// matrix and its inverse, one column per line. A missing file turns the transform off.
void ltrfrm();

// The forward (trfpt) or inverse (trfinv) matrix times the point; the point itself when off.
void trfpt(float x, float y, float z, float& xo, float& yo, float& zo);
void trfinv(float x, float y, float z, float& xo, float& yo, float& zo);

// Turns the global transform off.
void trfoff();

// Off, with no matrices, as in a new process (for the tests).
void reset_global_transform();

// A point of slot q to the computation frame (repcal) or back (calrep).
void repcal(float x, float y, float z, float& xo, float& yo, float& zo, int q);
void calrep(float x, float y, float z, float& xo, float& yo, float& zo, int q);

// The box (xmin, xmax, ymin, ymax, zmin, zmax) of slot q enclosed in the computation frame:
// five corners, or all eight when the frame tilts Z.
void boxrep(const float* box, float* out, int q);

// Widens a box by a point.
void boxext(float x, float y, float z, float* box);

}  // namespace cam
