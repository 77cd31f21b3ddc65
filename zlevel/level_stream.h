#pragma once
// The level stream ($TMP/ugv.bin): a byte-order word (the 32-bit integer 256 in the writer's
// byte order) followed by records of one tag byte and a payload of 4 or 8 bytes, without end
// marker. Also the opener of every file of the Z-level program.
//
//   tag  payload        meaning
//   'b'  float, float   plunge point of the level
//   'p'  float, float   a point of the current curve
//   'c'  int, int       start of a contour of the level (value 2: contour type)
//   'r'  int, int       start of a contour of the residual set (value 2: contour type)
//   'd'  int            status of the current contour
//   'm'  int            end of the current curve
//   'e'  float, int     end of the level
//   'n'  float, int     level Z and geometry type
//   'f'  float          tolerance of the current contour, end of the current curve
//
// Values reach the caller as floats. The byte order seen at the last "r+b" open holds for
// every stream of the process (one swap flag).
#include <cstdio>
#include <string_view>

namespace zlevel {

constexpr int kByteOrderWord = 256;

// Opens name with a mode of the platform's buffered streams. "w+b" writes the byte-order
// word; "r+b" reads it and sets the swap flag when it reads as 256 in the other byte order (a
// file shorter than the word reads as no swap); other modes neither write nor read it. A file
// that cannot be opened, or whose word is neither form of 256, ends the program through
// refuse_stream.
std::FILE* open_stream(std::string_view name, const char* mode);

// Prints "*** Cannot open file <name> in mode <mode>." on standard output and ends the
// program with exit status -1.
[[noreturn]] void refuse_stream(std::string_view name, const char* mode);

// How reading a record ended.
enum class RecordRead {
  kRecord,       // a whole record was read
  kEndOfStream,  // no tag byte left
  kShortRecord,  // the stream ended inside the payload
  kUnknownTag,   // a tag outside the table; nothing after it is read
};

// Reads one record: tag, value 1 and, for 8-byte payloads, value 2 (left as it was for 4-byte
// payloads).
RecordRead next_record(std::FILE* stream, char& tag, float& value1, float& value2);

// next_record as 1 (a record) or 0 (anything else).
int read_record(std::FILE* stream, char& tag, float& value1, float& value2);

// Writes the record of a known tag in the machine's byte order, ints truncated toward zero
// from the values: 1, or 0 (nothing written) for an unknown tag. Write errors are not told.
int write_record(std::FILE* stream, char tag, float value1, float value2);

// 1 when the last "r+b" open found the other byte order.
int stream_swap_flag();

// Back to no swap (tests).
void reset_level_stream();

// Fixed-field entries. The name loses its trailing characters of code 32 or less taken as a
// signed byte; mode 1 opens with "w+b", any other with "r+b".
void stream_open_f(const char* name, const int& name_length, const int& mode, std::FILE*& stream);
void stream_write_f(std::FILE*& stream, const char* tag, const int& tag_length, const float& value1,
                    const float& value2);
// read_record; status and result 1 or 0.
int stream_read_f(std::FILE*& stream, char* tag, const int& tag_length, float& value1, float& value2,
                  int& status);
void stream_close_f(std::FILE*& stream);

}  // namespace zlevel
