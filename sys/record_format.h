#pragma once
// The bytes of a record file: the 160-byte file base header, the value encodings of the field
// letters in either byte order, the fill values of direct records and the layout texts
// ("%03d%c " items). Pure encode and decode; nothing here touches a file.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_order.h"

namespace sys {

constexpr int kHeaderSize = 160;
constexpr int kRecordZeroSize = 128;
constexpr int kFormatField = 64;      // room of a format text with its NUL
constexpr int kMaxLayoutItems = 12;
constexpr int kMaxSequentialBody = 32767;
constexpr int kMaxItemCount = 999;    // an item count is written with three digits

constexpr std::string_view kSequentialLetters = "LCIWRDS";
constexpr std::string_view kDirectLetters = "LCWIRD";

// The file base header in this machine's byte order. Words 4 and 20, the creator text and the
// reserved bytes are carried over unchanged from the file.
struct FileHeader {
  std::int32_t word4 = -1;
  std::int32_t last = kHeaderSize;   // word 8
  std::int32_t first = kHeaderSize;  // word 12
  std::int32_t count = 0;            // word 16
  std::int32_t word20 = 0;
  std::array<std::uint8_t, 128> creator{};
  std::uint8_t flag152 = 1;
  std::uint8_t flag153 = 1;
  std::uint8_t kind = 1;             // 1 sequential, 0 direct
  std::uint8_t format_flag = 1;
  std::uint8_t closed_by_handler = 0;
  std::array<std::uint8_t, 3> reserved{};

  bool sequential() const { return kind == 1; }
};

// Header of a new empty sequential file.
FileHeader new_sequential_header();

// Header of a new direct file whose format text (without its NUL) has format_length characters.
FileHeader new_direct_header(int format_length);

// The 160 bytes of header, the six words byte-reversed when swapped.
std::array<std::uint8_t, kHeaderSize> encode_header(const FileHeader& h, bool swapped);

// Decodes 160 bytes. Returns 0, or kBadMagic when the first four bytes are the magic in neither
// order; swapped tells whether the file is of the other byte order.
int decode_header(const std::uint8_t* bytes, FileHeader& h, bool& swapped);

// The byte order of a file's values: little-endian, or big-endian when the file is swapped.
constexpr platform::ByteOrder file_order(bool swapped) {
  return swapped ? platform::ByteOrder::big : platform::ByteOrder::little;
}

// Bytes of one value of a fixed-width letter (L, C 1; W 2; I, R 4; D 8); 0 for S or any other.
int letter_width(char letter);

// Writes count fill values of letter at p (C '*', L 1, W 32767, I 2147483647, R and D the
// largest finite values).
void store_fill(std::uint8_t* p, char letter, int count, bool swapped);

struct LayoutItem {
  int count = 0;
  char letter = 0;
};

// Normalises a direct file's layout text: items separated by blanks and commas, each up to three
// digits and a letter of "LCWIRD", same letters in a row merged. Returns 0, kBadFormat for a bad
// text or more than 12 items, kTooLong for a merged count of 1000 or more. out := the normalised
// text, record_length := its record length.
int normalise_direct_layout(std::string_view text, std::string& out, int& record_length);

// Normalises a sequential record's layout text: one item per token, not merged. Returns 0,
// kBadFormat for a token without a letter of "LCIWRDS", kTooLong past 12 items or for a count of
// 1000 or more.
int normalise_sequential_layout(std::string_view text, std::string& out);

// Splits a normalised text into its items. Returns 0, or kBadFormat when the text is not a sequence
// of "%03d%c " items with letters of letters.
int parse_normalised_layout(std::string_view text, std::string_view letters,
                            std::vector<LayoutItem>& items);

// Sum of count x width over the items (S counts 0).
int layout_length(const std::vector<LayoutItem>& items);

// The layout text of a sequential record built value by value.
class LayoutBuilder {
 public:
  // Adds n values of letter. Returns 0, kBadFormat when a 13th item would be opened, kTooLong when
  // the count would reach 1000.
  int add(char letter, int n);
  // The text with the open item closed.
  std::string text() const;
  // Length the text will have once the open item is closed.
  int closed_length() const;
  void clear();
  bool empty() const { return letter_ == 0 && closed_.empty(); }

 private:
  std::string closed_;
  char letter_ = 0;
  int count_ = 0;
};

}  // namespace sys
