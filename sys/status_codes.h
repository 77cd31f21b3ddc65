#pragma once
// The status codes shared by the record-file, zone, stream and name services: 0 for success,
// a negative code from this one table otherwise. Numerical routines use 0 and 1 instead.

namespace sys {

constexpr int kOk = 0;

constexpr int kBadUnit = -11;           // bad unit, no descriptor
constexpr int kNotOpen = -12;           // unit not open, stream not opened, bad handle
constexpr int kWrongMode = -13;         // wrong mode or file kind; record file name too long
constexpr int kUnitOpen = -14;          // unit already open
constexpr int kFileMissing = -21;       // file missing, cannot be opened, created or deleted
constexpr int kNotCreated = -22;        // stream not created
constexpr int kNotFound = -23;          // not found, end of file
constexpr int kReadError = -25;         // read error, short file
constexpr int kWriteError = -26;        // write error
constexpr int kBadMagic = -27;          // bad magic, a header that cannot be true
constexpr int kBadFormat = -31;         // bad format or code
constexpr int kTooLong = -32;           // too long, count exhausted
constexpr int kMismatch = -33;          // type or format mismatch, another key than asked for
constexpr int kRecordFull = -34;        // record full, read past its end
constexpr int kNoMemory = -41;          // no memory
constexpr int kNameTooLong = -42;       // line or name too long
constexpr int kUndefinedName = -43;     // undefined variable or path
constexpr int kNoNameAfterPath = -44;   // path marker without a file name after it

}  // namespace sys
