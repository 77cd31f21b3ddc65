#pragma once
// The part model of a work zone: the entity catalogue "$KVNZONE/basepart.bas" (records of
// twelve reals: record 1 the header, record 2 the base stamp, entities from record 10, the
// entity number being the record number) and the files indexed by it, the list files of
// kinds 8 to 11 (basevisu, baseusib, baseusis, baseface: runs of points, each list after a
// separator record of 99998) and the box file of kind 12 (basedim: one box6 per entity).
// All are direct record files, opened on first use with the base mode and kept open until
// their close routine.
//
// Every routine of the fixed-field form; a status argument is 0 for success, 1 for the
// failures of this module (a missing file in read mode, a record above the catalogue's last,
// a bad kind or field number) or the record-file code of the call that failed.
#include <span>

namespace cam {

constexpr int kFirstEntity = 10;       // record of the first entity

// Entity fields (1 to 12) and list kinds.
constexpr int kFieldType = 1, kFieldState = 3, kFieldGroup = 5, kFieldCode = 6, kFieldValue = 7;
constexpr int kKindVisu = 8, kKindUsib = 9, kKindUsis = 10, kKindFace = 11, kKindDim = 12;
constexpr int kStateInUse = 1, kStateNoBox = 2, kStateOff = 3;
constexpr int kCodeStock = 3;

// Base mode: 1 read only (the initial mode), 2 create, 3 update; handed to every open.
void basmod(int mode);

// Opens basepart.bas once (until ferbas). A missing file in read mode gives 1 and opens
// nothing; in the other modes it is created with nine zero records and N = 9; then the
// type-1 and type-2 entities are counted. status := 0 or the code of the open or of the last
// record read.
void opnbas(int& status);

// Appends an entity record of type 1 or 2 (opening the catalogue in update mode when it is
// not open) and updates the header. entity := its number. status := 0; 1 for another type
// ("Unknown entity type" on the console, nothing changed); or the code of a failed open or
// write (the catalogue then keeps its old count).
void addent(int type, int& entity, int& status);

// Record n of the catalogue (opened when needed). status := 0; 1 when n is not a record of
// it (above N or below 1) or the catalogue cannot be opened; else the read's code. The record
// is left as it was on any failure.
void lirbas(int n, std::span<float, 12> record, int& status);

// Rewrites record n. status := 1 when n is above N (or below 1), else the record layer's
// status of the write (sys::kWrongMode in read mode).
void ecrbas(int n, std::span<const float, 12> record, int& status);

// Field k of record 1, to the nearest integer; k = 10 the packed pair of fields 10 and 12.
// status := lirbas's, or 1 for a field number outside 1 to 12.
void lirent(int k, int& value, int& status);

// Opens the catalogue when needed; record := e. status := opnbas's.
void nument(int e, int& record, int& status);

// Field k of entity e: the real and its nearest integer; k = 10 gives the packed pair of
// fields 10 and 12 and the real 0.0. status as lirent's. Outputs unchanged on a failure.
void lirchp(int e, int k, int& ivalue, float& rvalue, int& status);

// Sets field k of entity e and rewrites the record. status := lirbas's or ecrbas's.
void ecrchp(int e, int k, float value, int& status);

// Sets fields 10 and 12 of entity e and rewrites the record.
void ecrpai(int e, float a, float b, int& status);

// lirchp of fields 3, 4, 5, 6, 8, 9, 10 (the packed pair), 11; lirc07 the real of field 7.
void lirc03(int e, int& value, int& status);
void lirc04(int e, int& value, int& status);
void lirc05(int e, int& value, int& status);
void lirc06(int e, int& value, int& status);
void lirc07(int e, float& value, int& status);
void lirc08(int e, int& value, int& status);
void lirc09(int e, int& value, int& status);
void lirc10(int e, int& value, int& status);
void lirc11(int e, int& value, int& status);
// ecrchp of fields 3 to 7.
void ecrc03(int e, int value, int& status);
void ecrc04(int e, int value, int& status);
void ecrc05(int e, int value, int& status);
void ecrc06(int e, int value, int& status);
void ecrc07(int e, float value, int& status);

// Opens or creates list file `kind` (8 to 11) or the box file (12) once, until its close. In
// update mode an existing list file whose last counted record is not a separator gets one.
// A kind whose open failed is not tried again until it is closed. status := 0, 1 (a missing
// file in read mode, a bad kind) or the open's code.
void ouvlst(int kind, int& status);
void ouvvis(int& status);
void ouvusb(int& status);
void ouvuss(int& status);
void ouvfac(int& status);
void ouvdim(int& status);

// Records used in list file `kind` as counted in memory; inclst adds 1 and returns the new
// count; unilst gives its record unit (0 when it is not open). 0 for a bad kind.
void nbrlst(int kind, int& count);
void inclst(int kind, int& count);
void unilst(int kind, int& unit);

// Writes (x, y, z) as the next record of list file `kind` (8 to 11).
void ajolst(int kind, float x, float y, float z);
void ajovis(float x, float y, float z);
void ajousb(float x, float y, float z);
void ajouss(float x, float y, float z);
void ajofac(float x, float y, float z);

// Starts a list of entity e in list file `kind` (opened when needed): a separator, and the
// next record stored into the entity's field `kind` (a packed pair in 10 and 12 for kind 10).
// status := 0 or the code of the open or of the entity's rewrite.
void deblst(int e, int kind, int& status);
void debvis(int e, int& status);
void debusb(int e, int& status);
void debuss(int e, int& status);
void debfac(int e, int& status);

// Stores the count of list file `kind` into header field `kind` (a packed pair in 10 and 12
// for kind 10).
void finlst(int kind);
void finvis();
void finusb();
void finuss();
void finfac();

// Record `record` of list file `kind`, which must be open. status := 0, 1 for a bad kind,
// or the record-file code (sys::kBadUnit for a kind whose open failed, sys::kNotFound past the end).
void lirlst(int kind, int record, float& x, float& y, float& z, int& status);
void lirvis(int record, float& x, float& y, float& z, int& status);
void lirusb(int record, float& x, float& y, float& z, int& status);
void liruss(int record, float& x, float& y, float& z, int& status);
void lirfac(int record, float& x, float& y, float& z, int& status);

// The box6 of entity e in basedim.bas (opened when needed). status := 0 or the code.
void lirdim(int e, std::span<float, 6> box, int& status);
// Writes the box of entity e; a box whose xmin is above 90000 in magnitude sets the entity's
// state to 2. status := 0 or the code of the write.
void ecrdim(int e, std::span<const float, 6> box, int& status);

// Close one list file or the box file if open. status := 0 or the close's code.
void fervis(int& status);
void ferusb(int& status);
void feruss(int& status);
void ferfac(int& status);
void ferdim(int& status);
// Closes basepart.bas if open.
void ferbas();
// Closes all six files.
void fertou();

// Packed pair: v above 4999999 is stored as a = -(v div 1000), b = v mod 1000, otherwise
// a = v, b = 0; a < 0 reads back int(-a) * 1000 + int(b), else int(a).
void codpai(int v, float& a, float& b);
void decpai(float a, float b, int& v);

// Writes the base stamp: zone entry 32 as "(5i10)" of s1 to s4 and 100, and record 2 of the
// catalogue as s1, s2, s3, s4, 100.0 and zeros.
void ecrstp(int s1, int s2, int s3, int s4);

// Reads the base stamp of zone entry 32 and checks it against record 2 of the catalogue: a
// value differing from the catalogue's becomes 100000 (s1, s2) or 0 (s3, s4). An entry of
// fewer than five integers is read as three, with s4 = 3000; one that gives not even three is
// taken as no entry. No catalogue: 0, 0, 200, 3000.
void lirstp(int& s1, int& s2, int& s3, int& s4);

// Test seam: closes the six files and forgets every state of this module, as in a new
// process (base mode 1).
void reset_part_model();

}  // namespace cam
