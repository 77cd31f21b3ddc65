#pragma once
// The entity file reader: list-directed text, one entity after the other, each a header line
// (count, rows, type, value) and its data lines. Simple curves (Bezier, power basis,
// polylines, NURBS) go into the current curve (entity_eval.h); arcs, segments, composite
// curves, surfaces and their transforms into blocks of the entity store (entity_store.h).
// Each group of values is one list-directed read: it starts on a new line, may run over
// further lines and ignores the rest of its last line. Reals that are not finite are read
// errors.
//
// Entity types: 1 and 6 Bezier, 2 2-D polyline, 4 power basis, 5 power basis with a range,
// 9 NURBS, 14 arc, 15 composite curve, 22 3-D polyline, 27 line segment, 11 surface of
// revolution, 13 ruled surface, 40 transform, 100 scale record.
#include <vector>

namespace bandraster {

constexpr int kEntityUnit = 15;       // the unit the sampler reads its entity file on
constexpr int kPolylineMax = 15000;   // points of a polyline entity

// The header on unit 15: end := 1 at the end of the file (also inside the header), else 0. A
// count or rows of 0 is read as 1, and type 1 with rows other than 1 as type 2. A read error
// closes the part model's files, prints "   Software error in subroutine li15 " and
// "  whilst reading surface.dat or kvn file  ", adds " Software error in subroutine li15 "
// to the console and the error log, and makes the error report number 0 (run marker, stop).
void li15(int& count, int& rows, int& type, float& value, int& end);

// The same header on any unit; a read error shows the line and is fatal: "Erreur de lecture"
// (litete).
void litete(int unit, int& count, int& rows, int& type, float& value, int& end);

// Reads a header and its entity: returns the block address (types 14, 27, 15) or minus the
// type of a curve held outside the store. An end of file is fatal: "Unexpected EOF unit %"
// (licrba).
int licrba(int unit);

// Reads the data of one curve entity whose header has been read: 14 arc, 27 segment, 2 and 22
// polylines (type := 1 after a 22), 1, 4 and 6 control points, 5 a range and control points,
// 9 NURBS; any other type is fatal: "Type de courbe % inconnu" (licorb). Returns as licrba.
int licorb(int unit, int count, int rows, int& type, float value);

// Reads a composite curve of count sub-curves (each a complete entity); returns its block.
// A store without room: fatal "Not enough memory (% needed) for % curves" (liccmp).
int liccmp(int unit, int count);

// Reads a surface of type 11 or 13 and returns its block, the header's value in word a + 2;
// other types: fatal "Surface type % unknown" (lisrfa).
int lisrfa(int unit, int type, float value);

// n integers or n reals in one list-directed read. A read error or an end of file shows the
// line and is fatal: "erreur de lecture de % entiers" (liints), "erreur de lecture de %
// reels" (lirels).
void liints(int unit, int* values, int n);
void lirels(int unit, float* values, int n);

// The polylines of types 2 (x y, z = 0, thinned with 0.0001) and 22 (x y z, thinned with
// 0.001) into the current curve's polyline points. More than 15000 points print
// "Software error in subroutine litype2 " and the count line on the console and on unit 0,
// close the part model's files and stop.
void litype2(int unit, int count);
void litype22(int unit, int count);

// Thins a polyline in place: a point is kept when a point between it and the next candidate
// lies farther than tolerance from their chord (or its foot falls outside it), or when the
// candidate lies more than 20 points on; the first and the last point are always kept.
void thin_polyline(std::vector<float>& x, std::vector<float>& y, std::vector<float>& z, float tolerance);

// Reads the lines whose first character is '#' and steps back over the first other line.
void skip_entity_comments(int unit);

// The option flag of "?CFG/nurbsopt.dat": 1 leaves NURBS knot vectors unclamped.
void set_nurbs_option(int flag);
int nurbs_option();

// Back to the reader of a new process (tests).
void reset_entity_reader();

}  // namespace bandraster
