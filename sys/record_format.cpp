/*
 * Converts file headers, fill values and layout texts to and from the form stored in a record
 * file. The byte order is recognised by decode_header from the magic and handed to the other
 * functions as swapped. Free-form layout texts are normalised to five-character items, which
 * parse_normalised_layout splits again; LayoutBuilder produces the same form value by value.
 */
#include "sys/record_format.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "sys/status_codes.h"

namespace sys {
namespace {

// Stored in this order in a little-endian file and reversed in a big-endian one, which is how
// decode_header tells them apart.
constexpr std::uint8_t kMagic[4] = {'K', 'R', 'V', 'N'};

bool is_separator(char c) { return c == ' ' || c == ','; }

// Five characters as long as count is from 0 to 999: 12 and R give "012R ".
// parse_normalised_layout and the length sums of LayoutBuilder rely on that width.
std::string item_text(int count, char letter) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%03d%c ", count, letter);
  return buf;
}

// Tokens of a layout text: runs of characters between blanks and commas.
std::vector<std::string_view> tokens_of(std::string_view text) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_separator(text[i])) ++i;
    size_t j = i;
    while (j < text.size() && !is_separator(text[j])) ++j;
    if (j > i) out.push_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

}  // namespace

FileHeader new_sequential_header() { return FileHeader{}; }

FileHeader new_direct_header(int format_length) {
  FileHeader h;
  h.kind = 0;
  h.first = kHeaderSize + format_length + 1;
  // An empty file's last points just behind record zero: a format of 5 characters gives first 166
  // and last 294.
  h.last = h.first + kRecordZeroSize;
  return h;
}

std::array<std::uint8_t, kHeaderSize> encode_header(const FileHeader& h, bool swapped) {
  std::array<std::uint8_t, kHeaderSize> b{};
  for (int i = 0; i < 4; ++i) b[i] = swapped ? kMagic[3 - i] : kMagic[i];
  const platform::ByteOrder order = file_order(swapped);
  platform::put_value<std::int32_t>(&b[4], h.word4, order);
  platform::put_value<std::int32_t>(&b[8], h.last, order);
  platform::put_value<std::int32_t>(&b[12], h.first, order);
  platform::put_value<std::int32_t>(&b[16], h.count, order);
  platform::put_value<std::int32_t>(&b[20], h.word20, order);
  std::memcpy(&b[24], h.creator.data(), h.creator.size());
  b[152] = h.flag152;
  b[153] = h.flag153;
  b[154] = h.kind;
  b[155] = h.format_flag;
  b[156] = h.closed_by_handler;
  std::memcpy(&b[157], h.reserved.data(), 3);
  return b;
}

// Values are taken as found; read_header checks the ranges. With an unknown magic, h and swapped
// keep their former content.
int decode_header(const std::uint8_t* b, FileHeader& h, bool& swapped) {
  if (std::memcmp(b, kMagic, 4) == 0) {
    swapped = false;
  } else if (b[0] == kMagic[3] && b[1] == kMagic[2] && b[2] == kMagic[1] && b[3] == kMagic[0]) {
    swapped = true;
  } else {
    return kBadMagic;
  }
  const platform::ByteOrder order = file_order(swapped);
  h.word4 = platform::get_value<std::int32_t>(&b[4], order);
  h.last = platform::get_value<std::int32_t>(&b[8], order);
  h.first = platform::get_value<std::int32_t>(&b[12], order);
  h.count = platform::get_value<std::int32_t>(&b[16], order);
  h.word20 = platform::get_value<std::int32_t>(&b[20], order);
  std::memcpy(h.creator.data(), &b[24], h.creator.size());
  h.flag152 = b[152];
  h.flag153 = b[153];
  h.kind = b[154];
  h.format_flag = b[155];
  h.closed_by_handler = b[156];
  std::memcpy(h.reserved.data(), &b[157], 3);
  return 0;
}

// Record lengths and template offsets are sums of these widths, so they must agree with the
// strides in store_fill.
int letter_width(char letter) {
  switch (letter) {
    case 'L':
    case 'C':
      return 1;
    case 'W':
      return 2;
    case 'I':
    case 'R':
      return 4;
    case 'D':
      return 8;
    default:
      return 0;
  }
}

void store_fill(std::uint8_t* p, char letter, int count, bool swapped) {
  const platform::ByteOrder order = file_order(swapped);
  for (int i = 0; i < count; ++i) {
    switch (letter) {
      case 'C':
        p[i] = '*';
        break;
      case 'L':
        p[i] = 1;
        break;
      case 'W':
        platform::put_value<std::uint16_t>(p + 2 * i, 32767, order);
        break;
      case 'I':
        platform::put_value<std::int32_t>(p + 4 * i, std::numeric_limits<std::int32_t>::max(),
                                          order);
        break;
      case 'R':
        platform::put_value<float>(p + 4 * i, std::numeric_limits<float>::max(), order);
        break;
      case 'D':
        platform::put_value<double>(p + 8 * i, std::numeric_limits<double>::max(), order);
        break;
      default:
        break;
    }
  }
}

int normalise_direct_layout(std::string_view text, std::string& out, int& record_length) {
  std::vector<LayoutItem> items;
  for (std::string_view tok : tokens_of(text)) {
    size_t digits = 0;
    while (digits < tok.size() && tok[digits] >= '0' && tok[digits] <= '9') ++digits;
    // Exactly one character must follow the digits: "I" and "12I" pass, while "12", "I4" and
    // "0012I" are refused.
    if (digits > 3 || digits + 1 != tok.size()) return kBadFormat;
    const char letter = tok[digits];
    if (kDirectLetters.find(letter) == std::string_view::npos) return kBadFormat;
    int count = 1;
    if (digits > 0) count = std::stoi(std::string(tok.substr(0, digits)));
    // "2I,3I D" becomes "005I 001D " with a record length of 5 x 4 + 8 = 28.
    if (!items.empty() && items.back().letter == letter) {
      items.back().count += count;
    } else {
      items.push_back({count, letter});
    }
  }
  // Counted after merging, so more than twelve tokens can still pass when neighbours share a
  // letter.
  if (static_cast<int>(items.size()) > kMaxLayoutItems) return kBadFormat;
  std::string t;
  for (const auto& it : items) {
    // A merged count past three digits would no longer fit its item.
    if (it.count > kMaxItemCount) return kTooLong;
    t += item_text(it.count, it.letter);
  }
  out = t;
  record_length = layout_length(items);
  return 0;
}

int normalise_sequential_layout(std::string_view text, std::string& out) {
  std::string t;
  int n_items = 0;
  for (std::string_view tok : tokens_of(text)) {
    long count = 0;
    size_t i = 0;
    while (i < tok.size() && tok[i] >= '0' && tok[i] <= '9') {
      // Digits are no longer added once the count is past 999, which keeps a long number from
      // overflowing: "123456I" stops at 1234 and is refused below.
      if (count <= kMaxItemCount) count = count * 10 + (tok[i] - '0');
      ++i;
    }
    // A missing count and a written 0 both mean one value; a direct layout keeps the 0.
    if (count == 0) count = 1;
    char letter = 0;
    // The first known letter anywhere in the token counts and other characters are ignored: "10R8"
    // gives "010R ".
    for (char c : tok) {
      if (kSequentialLetters.find(c) != std::string_view::npos) {
        letter = c;
        break;
      }
    }
    if (letter == 0) return kBadFormat;
    if (count > kMaxItemCount) return kTooLong;
    if (++n_items > kMaxLayoutItems) return kTooLong;
    t += item_text(static_cast<int>(count), letter);
  }
  out = t;
  return 0;
}

int parse_normalised_layout(std::string_view text, std::string_view letters,
                            std::vector<LayoutItem>& items) {
  // On kBadFormat items can hold the entries read so far.
  items.clear();
  if (text.size() % 5 != 0) return kBadFormat;
  for (size_t i = 0; i < text.size(); i += 5) {
    const char* p = text.data() + i;
    int count = 0;
    for (int k = 0; k < 3; ++k) {
      if (p[k] < '0' || p[k] > '9') return kBadFormat;
      count = count * 10 + (p[k] - '0');
    }
    if (p[4] != ' ' || letters.find(p[3]) == std::string_view::npos || p[3] == 0) return kBadFormat;
    items.push_back({count, p[3]});
  }
  if (static_cast<int>(items.size()) > kMaxLayoutItems) return kBadFormat;
  return 0;
}

int layout_length(const std::vector<LayoutItem>& items) {
  int n = 0;
  for (const auto& it : items) n += it.count * letter_width(it.letter);
  return n;
}

int LayoutBuilder::add(char letter, int n) {
  if (letter == letter_) {
    // Tested before anything changes, so a refused call leaves the builder as it was: a count of
    // 998 takes one more value but not two.
    if (count_ + n > kMaxItemCount) return kTooLong;
    count_ += n;
    return 0;
  }
  const int closed_len = static_cast<int>(closed_.size()) + (letter_ != 0 ? 5 : 0);
  // Eleven items make 55 characters and let a twelfth open; twelve make 60 and do not.
  if (closed_len > 58) return kBadFormat;
  if (n > kMaxItemCount) return kTooLong;
  if (letter_ != 0) closed_ += item_text(count_, letter_);
  letter_ = letter;
  count_ = n;
  return 0;
}

std::string LayoutBuilder::text() const {
  // The open item is added to a copy, so add can go on merging into it afterwards.
  return letter_ != 0 ? closed_ + item_text(count_, letter_) : closed_;
}

int LayoutBuilder::closed_length() const {
  return static_cast<int>(closed_.size()) + (letter_ != 0 ? 5 : 0);
}

void LayoutBuilder::clear() {
  closed_.clear();
  letter_ = 0;
  count_ = 0;
}

}  // namespace sys
