/*
 * Converts records between float values and the tagged words of a stdio stream. The layout table
 * drives both reading and writing, so a tag has the same length and word types in the two
 * directions. open_stream handles the leading byte-order word and keeps its finding in one
 * process-wide flag, which next_record consults for each word; a stream must therefore be opened
 * here before its records are read. Writing does not look at the flag. The entries ending in _f
 * wrap the same functions for callers that pass arguments by reference and text as a field with a
 * length.
 */
#include "zlevel/level_stream.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "cam/stored_integers.h"
#include "platform/byte_order.h"
#include "platform/console.h"
#include "platform/exit_handlers.h"
#include "platform/os_bridge.h"

namespace zlevel {
namespace {

struct StreamState {
  bool swap = false;  // the last "r+b" stream was written in the other byte order
};
// Opening a second "r+b" stream also changes how the remaining records of the first one are
// decoded.
StreamState stream_state;

// Payload layout of a tag: its length and whether each of its words is an int.
struct Layout {
  int words = 0;  // 0: not a tag of the table
  bool int1 = false, int2 = false;
};

Layout layout_of(char tag) {
  switch (tag) {
    case 'b':
    case 'p': return {2, false, false};
    case 'c':
    case 'r': return {2, true, true};
    case 'd':
    case 'm': return {1, true, false};
    case 'e':
    case 'n': return {2, false, true};
    case 'f': return {1, false, false};
    default: return {};
  }
}

// Words are little-endian, or big-endian in a swapped stream.
std::uint32_t load_word(const unsigned char* b, bool swap) {
  return platform::get_value<std::uint32_t>(
      b, swap ? platform::ByteOrder::big : platform::ByteOrder::little);
}

void store_word(unsigned char* b, std::uint32_t w) {
  platform::put_value<std::uint32_t>(b, w, platform::ByteOrder::little);
}

// An int word is converted by value, a float word copied bit for bit. Ints beyond 16777216 in
// magnitude may be rounded, since a float holds 24 significant bits.
float decode(std::uint32_t w, bool is_int) {
  if (is_int) return static_cast<float>(static_cast<std::int32_t>(w));
  float f;
  std::memcpy(&f, &w, sizeof f);
  return f;
}

std::uint32_t encode(float v, bool is_int) {
  if (is_int) return static_cast<std::uint32_t>(static_cast<std::int32_t>(cam::truncated_int(v)));
  std::uint32_t w;
  std::memcpy(&w, &v, sizeof w);
  return w;
}

}  // namespace

void refuse_stream(std::string_view name, const char* mode) {
  platform::con_write("*** Cannot open file " + std::string(name) + " in mode " + mode + ".\n");
  platform::exit_program(-1);
}

std::FILE* open_stream(std::string_view name, const char* mode) {
  std::FILE* f = platform::open_stream(name, mode);
  if (f == nullptr) refuse_stream(name, mode);
  const std::string_view m(mode);
  if (m == "w+b") {
    unsigned char b[4];
    store_word(b, kByteOrderWord);
    std::fwrite(b, 1, sizeof b, f);
  } else if (m == "r+b") {
    unsigned char b[4];
    // Cleared before the read, so that a swap found in an earlier file does not outlive this open
    // when the word is missing.
    stream_state.swap = false;
    if (std::fread(b, 1, sizeof b, f) == sizeof b) {
      // 256 is stored as bytes 00 01 00 00 in little-endian order and 00 00 01 00 in big-endian
      // order. Only the second reads as 256 here; the first reads as 65536 and is accepted by the
      // next test.
      if (load_word(b, true) == kByteOrderWord) {
        stream_state.swap = true;
      } else if (load_word(b, false) != kByteOrderWord) {
        std::fclose(f);
        refuse_stream(name, mode);
      }
    }
  }
  return f;
}

RecordRead next_record(std::FILE* stream, char& tag, float& value1, float& value2) {
  // Kept as an int until EOF is ruled out; as a char, the byte 0xFF could be mistaken for the end.
  const int c = std::fgetc(stream);
  if (c == EOF) return RecordRead::kEndOfStream;
  const Layout l = layout_of(static_cast<char>(c));
  if (l.words == 0) return RecordRead::kUnknownTag;
  unsigned char b[8];
  const size_t size = 4 * static_cast<size_t>(l.words);
  if (std::fread(b, 1, size, stream) != size) return RecordRead::kShortRecord;
  // The outputs are set only once the whole payload is in, so a failed read leaves the caller's
  // values as they were.
  tag = static_cast<char>(c);
  value1 = decode(load_word(b, stream_state.swap), l.int1);
  if (l.words == 2) value2 = decode(load_word(b + 4, stream_state.swap), l.int2);
  return RecordRead::kRecord;
}

int read_record(std::FILE* stream, char& tag, float& value1, float& value2) {
  return next_record(stream, tag, value1, value2) == RecordRead::kRecord ? 1 : 0;
}

int write_record(std::FILE* stream, char tag, float value1, float value2) {
  const Layout l = layout_of(tag);
  if (l.words == 0) return 0;
  // Room for the tag and two words; a one-word record sends the first 5 bytes.
  unsigned char b[9];
  b[0] = static_cast<unsigned char>(tag);
  store_word(b + 1, encode(value1, l.int1));
  if (l.words == 2) store_word(b + 5, encode(value2, l.int2));
  std::fwrite(b, 1, 1 + 4 * static_cast<size_t>(l.words), stream);
  return 1;
}

int stream_swap_flag() { return stream_state.swap ? 1 : 0; }

void reset_level_stream() { stream_state = StreamState{}; }

void stream_open_f(const char* name, const int& name_length, const int& mode, std::FILE*& stream) {
  // The field need not end in a null character, so the length governs: "ugv.bin" padded to 10
  // characters is cut back to 7. A negative length counts as an empty name.
  int n = name_length > 0 ? name_length : 0;
  while (n > 0 && static_cast<signed char>(name[n - 1]) <= 32) --n;
  stream = open_stream(std::string(name, static_cast<size_t>(n)), mode == 1 ? "w+b" : "r+b");
}

void stream_write_f(std::FILE*& stream, const char* tag, const int& tag_length, const float& value1,
                    const float& value2) {
  if (tag_length > 0) write_record(stream, tag[0], value1, value2);
}

int stream_read_f(std::FILE*& stream, char* tag, const int& tag_length, float& value1, float& value2,
                  int& status) {
  char t = ' ';
  status = read_record(stream, t, value1, value2);
  if (status == 1 && tag_length > 0) {
    tag[0] = t;
    // The rest of the field is blank-filled; after a failed read the whole field keeps its old
    // content.
    std::memset(tag + 1, ' ', static_cast<size_t>(tag_length - 1));
  }
  return status;
}

void stream_close_f(std::FILE*& stream) {
  if (stream != nullptr) std::fclose(stream);
  // Nulling the caller's pointer makes a repeated close do nothing.
  stream = nullptr;
}

}  // namespace zlevel
