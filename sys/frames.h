#pragma once
// The coordinate frame table: eight slots, each with a matrix to the model frame and its
// inverse as read from a frame file, and the matrices to and from the computation frame,
// precomputed so that a point or vector moves between any slot and the computation frame with
// one product. Slots are numbered 1 to 8: 1 "CAD" (the model frame, also "CAO"), 2
// "MACHINE" (from the zone's transfo.dat, loaded on first use), 3 "CALCUL" (the computation
// frame, nothing transforms before it is defined), 4 to 8 free.
//
// Frame file: a header line (ignored), four lines each holding m[i], m[4+i], m[8+i], m[12+i]
// (i = 0 to 3), then four such lines for the inverse; or the 3x3 form with three numbers per
// line, three lines each, and no translation. The inverse is read, never computed.
#include <span>
#include <string_view>

namespace sys {

constexpr int kFrameSlots = 8;

// Frame slot flags.
constexpr int kFrameDefined = 1;
constexpr int kFrameLoaded = 2;
constexpr int kFrameIdentity = 4;
constexpr int kFrameCalculIdentity = 8;

// Loads the slot ("CAD"/"CAO": identity; "MACHINE": the zone's machine frame; any other name:
// that frame file) and recomputes the matrices to the computation frame. 0, or -1 for a bad
// slot, a name of 128 characters or more, or a missing or unreadable frame file.
int rep_define(int slot, std::string_view name);

// The same with the slot's coordinates s times those of the file. -1 also for s <= 0.
int rep_define_scaled(int slot, double s, std::string_view name);

// M := values[0..15], inverse := values[16..31]. 0 or -1.
int rep_set_matrix(int slot, const float* values);

// out := the matrix slot -> computation frame (inverse: computation frame -> slot); -1 with
// the identity when the slot or the computation frame has no loaded matrix.
int rep_get_matrix(int slot, float* out);
int rep_get_inverse(int slot, float* out);

// One point or vector in place, to or from the computation frame. -1 (unchanged) when the slot
// or the computation frame has no loaded matrix. A value whose x is above 90000 is left alone.
int rep_point_to_calcul(int slot, float* p);
int rep_point_from_calcul(int slot, float* p);
int rep_vector_to_calcul(int slot, float* v);
int rep_vector_from_calcul(int slot, float* v);

// n triples in place; a triple whose x is 90000 or more is left alone.
int rep_points_to_calcul(int slot, int n, float* p);
int rep_points_from_calcul(int slot, int n, float* p);
int rep_vectors_to_calcul(int slot, int n, float* v);
int rep_vectors_from_calcul(int slot, int n, float* v);

// The slot's flags and name (for tests and diagnostics); 0 and "" for a bad slot.
int rep_flags(int slot);
std::string_view rep_name(int slot);

// Fixed-field entries. defrep: slot 1 does nothing at all; slot 0 takes the first empty slot
// among 4 to 8 (written back; status -1 when all are in use); then rep_define with the name
// without trailing blanks.
void defrep(int& slot, std::string_view name, int& status);
void defrepe(int& slot, float scale, std::string_view name, int& status);
void matrep(int slot, float* m, int& status);
void matrepi(int slot, float* m, int& status);
// pout := pin, then the transform in pout.
void ptvcal(int slot, const float* pin, float* pout, int& status);
void ptdcal(int slot, const float* pin, float* pout, int& status);
void vcvcal(int slot, const float* vin, float* vout, int& status);
void vcdcal(int slot, const float* vin, float* vout, int& status);
void ptsvcal(int slot, int n, const float* pin, float* pout, int& status);
void ptsdcal(int slot, int n, const float* pin, float* pout, int& status);
void vcsvcal(int slot, int n, const float* vin, float* vout, int& status);
void vcsdcal(int slot, int n, const float* vin, float* vout, int& status);

// Back to the table of a new process (tests).
void reset_frames();

}  // namespace sys
