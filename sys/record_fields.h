#pragma once
// Records of an open record file: positioning calls select a unit and a record, field calls put
// values into the unit's record buffer or take them out one type at a time, and the record goes
// to the file at the next positioning call, read or close. The layout-driven calls transfer a
// whole sequential record from a layout text and a list of value locations.
//
// Every call returns its status: 0, or a negative code (kBadUnit no descriptor, kNotOpen not open,
// kWrongMode wrong mode or kind of file, kNotFound no such record, kReadError short read,
// kWriteError short write, kBadFormat bad or mismatching layout, kTooLong item or buffer too short
// (or a record past the largest count or offset the header can hold), kMismatch letter differs from
// the item's, kRecordFull no room or no item left, kNoMemory no memory). Field calls act on the
// current unit (the one selected by the last positioning call) and keep their status as the unit's
// last status.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sys {

// Starts the next record (direct: the next number, filled with the fill values; sequential:
// appended after the last record). status := the result.
int fbwrn(int unit, int& status);
// Starts writing record n of a direct file (0: record 0); the gap up to n is filled first.
int fbwrd(int unit, int n, int& status);
// Reads the next record into the unit's buffer.
int fbrdn(int unit, int& status);
// Reads record n of a direct file (0: record 0).
int fbrdd(int unit, int n, int& status);

// Field calls. Logicals are stored 1 or 0 from the lowest bit of the value.
int fbputl(int v);
int fbgetl(int& v);
int fbputln(std::span<const int> v);
int fbgetln(std::span<int> v);
int fbputc(char v);
int fbgetc(char& v);
int fbputcn(std::string_view v);
int fbgetcn(std::span<char> v);
int fbputw(std::int16_t v);
int fbgetw(std::int16_t& v);
int fbputwn(std::span<const std::int16_t> v);
int fbgetwn(std::span<std::int16_t> v);
int fbputi(std::int32_t v);
int fbgeti(std::int32_t& v);
int fbputin(std::span<const std::int32_t> v);
int fbgetin(std::span<std::int32_t> v);
int fbputr(float v);
int fbgetr(float& v);
int fbputrn(std::span<const float> v);
int fbgetrn(std::span<float> v);
int fbputd(double v);
int fbgetd(double& v);
int fbputdn(std::span<const double> v);
int fbgetdn(std::span<double> v);
// A string of at most 255 characters (its declared length counts); trailing blanks and control
// characters are not stored.
int fbputs(std::string_view text);
// The stored string, blank-padded to text's length; kTooLong when it had to be cut.
int fbgets(std::span<char> text);

// result := the normalised sequential layout of text. Returns 0, kBadFormat, kTooLong.
int rwseq_format(std::string_view text, std::string& result);

// Positions a sequential file on the header of record n by walking the chain.
int rwseq_seek(int unit, int n, int& status);

// Reads record n; layout must equal the record's format text. Locations, one per value in the
// order of the items: C char, L int, W int16_t, I int32_t, R float, D double, S a buffer of 256
// characters that receives the text and a NUL.
int rwseq_read(int unit, int n, std::string_view layout, int& status,
               std::span<void* const> locations);

// n < 1 appends a record and sets n to its number; n >= 1 rewrites record n in place within its
// old value space. Locations as for rwseq_read, S a NUL-terminated text of at most 255
// characters whose trailing \x01 padding takes room but is not counted in its length.
int rwseq_write(int unit, int& n, std::string_view layout, int& status,
                std::span<const void* const> locations);

// Positions a sequential file after its last record.
int rwseq_end(int unit, int& status);

// result := the value bytes of record n after its first three, or the negative code; the file
// stays positioned on record n's header. Returns result.
int rwseq_value_size(int unit, int n, int& result);

// A sequential record as it lies in the file, for the keyed stores' own walks.
struct RawRecord {
  int number = 0;
  std::int64_t offset = 0;  // offset of its record header
  int body_length = 0;
  std::string format;       // format text (empty without the format flag)
  std::vector<std::uint8_t> values;  // the value bytes after the format text and its NUL
  bool swapped = false;     // the file is of the other byte order
};

// Reads record n (n >= 1), or with n = 0 the record after the one read last, and leaves the file
// after it. Returns 0, kNotFound past the last record, kReadError, kBadFormat (format text not
// within its field), kNoMemory.
int rwseq_raw(int unit, int n, RawRecord& out);

// Overwrites bytes of record n's values at value offset off (bounds-checked, kRecordFull).
int rwseq_patch(int unit, int n, int off, const void* bytes, int length);

}  // namespace sys
