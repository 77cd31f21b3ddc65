#pragma once
// Format texts and the edit descriptors of the unit I/O runtime: "(A,I4,A,A)",
// "(3F10.3,I6)", "(I2,'/',I2)" and the like. Supported: Iw and Iw.m, Fw.d, Ew.d and Ew.dEe,
// Dw.d, A and Aw, nX, quoted literals (' or ", doubled to stand for themselves), '/', repeat
// counts and nested groups, with the standard's format reversion. Letters may be in either
// case, blanks outside literals are ignored. Anything else is a format error.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unit_items.h"

namespace platform {

struct FormatNode {
  enum Kind { kInt, kFixed, kExp, kText, kSkip, kLiteral, kSlash, kOpen, kClose };
  Kind kind = kOpen;
  int repeat = 1;
  int w = 0;       // field width; 0 for A without a width
  int d = 0;       // digits after the point (F, E, D); minimum digits for I (-1: none)
  int e = 0;       // exponent digits of Ew.dEe (0: not given)
  char letter = 'E';
  std::string literal;
  int match = 0;   // index of the matching parenthesis
};

struct ParsedFormat {
  std::vector<FormatNode> nodes;  // nodes[0] is the outer '(' and nodes.back() its ')'
  int reversion = 0;              // where the format restarts when items remain at its end
  bool reversion_has_data = false;
};

// Parses a format text. Returns 0, or kIoErrFormat with message set.
int parse_format(std::string_view text, ParsedFormat& out, std::string& message);

// The parsed form of text, kept in a small cache; nullptr with message set on error.
const ParsedFormat* cached_format(std::string_view text, std::string& message);
// Empties the cache (for the tests).
void reset_format_cache();

// Output fields. Each returns exactly w characters (asterisks when the value does not fit).
std::string edit_integer(long long v, int w, int m);
std::string edit_fixed(double v, int w, int d);
std::string edit_exponent(double v, int w, int d, int e, char letter);
std::string edit_text(std::string_view s, int w);

// Input fields (blanks ignored, an all-blank field is zero). Return 0 or kIoErrValue.
int scan_integer(std::string_view field, int& out);
// d digits are taken as decimals when no point is typed; an exponent may follow the digits.
int scan_real(std::string_view field, int d, bool single, double& out);
// Text input of an A field of width w into an item of its own length.
void scan_text(std::string_view field, std::span<char> item);

// Record sources and sinks of a formatted statement. A source returns 0, kIoEnd or an error
// code; a sink returns 0 or an error code.
using RecordSource = std::function<int(std::string& record)>;
using RecordSink = std::function<int(std::string_view record)>;

// Executes a formatted write: the records built are given to sink in order. Returns 0 or an
// error code, message set.
int format_write(const ParsedFormat& f, OutItems items, const RecordSink& sink,
                 std::string& message);

// Executes a formatted read over the records of source. Returns 0, kIoEnd or an error code.
int format_read(const ParsedFormat& f, InItems items, const RecordSource& source,
                std::string& message);

}  // namespace platform
