/*
 * Turns format texts such as (I5,2F8.3) into flat node lists, and runs those lists to write items
 * as text records or to read records into items. FormatParser builds a list and cached_format
 * keeps it under its text. format_write and format_read walk the list by an index pc, with Groups
 * handling repeats and reversion and StepBudget ending walks that move no item. The edit_
 * functions make one output field each, and the scan_ functions decode one input field. A list may
 * be run only if its parse returned 0.
 */
#include "platform/format_edit.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

namespace platform {
namespace {

// Widths and counts beyond this are refused, so that a format built at run time cannot ask
// for absurd fields.
constexpr int kMaxNumber = 100000;
// Longest record a format may build or reach into: far beyond any line of the suite, and it
// keeps a format of nested groups of X from running for ever.
constexpr size_t kMaxRecord = 1 << 20;
// Most steps a statement may take over its format between two items: nested repeat counts over
// descriptors that take no item (empty literals, slashes, 0X) multiply without bound, and such
// a format would run for hours or fill a disk with empty records.
constexpr long long kMaxSteps = 1LL << 20;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

char up(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Parses in one pass, one node per descriptor or parenthesis. It holds references, so the text,
// the node list and the message must outlive it. A failed run leaves the nodes parsed so far in
// out_, which count for nothing unless run() returned 0.
class FormatParser {
 public:
  FormatParser(std::string_view text, ParsedFormat& out, std::string& message)
      : s_(text), out_(out), msg_(message) {}

  int run() {
    out_.nodes.clear();
    skip_blanks();
    if (at_end() || s_[i_] != '(') return fail("a format must begin with '('");
    ++i_;
    // Node indices of the parentheses still open. Node 0 is the format's own, which lets a closing
    // node with match 0 mark the end of the format.
    std::vector<int> open{0};
    FormatNode outer;
    outer.kind = FormatNode::kOpen;
    out_.nodes.push_back(outer);
    int last_top_group = 0;
    while (true) {
      skip_blanks();
      if (at_end()) return fail("a format must end with ')'");
      char c = up(s_[i_]);
      // Commas only separate, so they may be left out or doubled between descriptors. One after a
      // count is refused, because the count needs its descriptor next.
      if (c == ',') {
        ++i_;
        continue;
      }
      // -1 stands for no count written. X demands a count, while a literal and a closing
      // parenthesis refuse one, so a missing count must differ from a written 1.
      int repeat = -1;
      if (c >= '0' && c <= '9') {
        if (!number(repeat)) return fail("a count is too large");
        skip_blanks();
        if (at_end()) return fail("a format must end with ')'");
        c = up(s_[i_]);
        if (repeat == 0 && c != 'X') return fail("a repeat count must be positive");
      }
      ++i_;
      FormatNode n;
      n.kind = FormatNode::kOpen;
      n.repeat = repeat < 0 ? 1 : repeat;
      switch (c) {
        case '(':
          n.kind = FormatNode::kOpen;
          open.push_back(static_cast<int>(out_.nodes.size()));
          out_.nodes.push_back(n);
          continue;
        case ')': {
          if (repeat >= 0) return fail("a count before ')'");
          int o = open.back();
          open.pop_back();
          // Only an inner group is refused when empty; the format () is accepted and writes one
          // empty record when there are no items.
          if (o != 0 && o + 1 == static_cast<int>(out_.nodes.size())) return fail("an empty group");
          n.kind = FormatNode::kClose;
          n.match = o;
          out_.nodes[o].match = static_cast<int>(out_.nodes.size());
          out_.nodes.push_back(n);
          if (o == 0) {
            skip_blanks();
            if (!at_end()) return fail("text after the closing ')'");
            // Where the walk resumes when items are left at the end: the last group directly
            // inside the outer parentheses, or 0 without one. In (I3,2(F6.1)) the nodes are 0 '(',
            // 1 I3, 2 '(', 3 F6.1, 4 ')' and 5 ')', so reversion is 2.
            out_.reversion = last_top_group;
            out_.reversion_has_data = false;
            for (size_t k = last_top_group; k < out_.nodes.size(); ++k) {
              FormatNode::Kind kd = out_.nodes[k].kind;
              if (kd == FormatNode::kInt || kd == FormatNode::kFixed ||
                  kd == FormatNode::kExp || kd == FormatNode::kText)
                out_.reversion_has_data = true;
            }
            return 0;
          }
          // The group has just been popped, so one entry left means it sat directly inside the
          // format's own parentheses. Deeper groups are never reversion points.
          if (open.size() == 1) last_top_group = o;
          continue;
        }
        case 'I':
          n.kind = FormatNode::kInt;
          if (!width(n.w, true)) return fail("I needs a width");
          // -1 means no minimum digit count, which edit_integer must tell apart from m = 0, where
          // a zero value prints as blanks.
          n.d = -1;
          if (peek('.')) {
            ++i_;
            if (!width(n.d, false)) return fail("Iw.m needs m");
            if (n.d > n.w) return fail("Iw.m with m above w");
          }
          break;
        case 'F':
          n.kind = FormatNode::kFixed;
          if (!width(n.w, true) || !peek('.')) return fail("F needs w.d");
          ++i_;
          if (!width(n.d, false)) return fail("F needs w.d");
          break;
        case 'E':
        case 'D':
          n.kind = FormatNode::kExp;
          n.letter = c;
          if (!width(n.w, true) || !peek('.')) return fail("E needs w.d");
          ++i_;
          if (!width(n.d, false)) return fail("E needs w.d");
          // An E after w.d, even past blanks, is taken as the exponent width, so a second E
          // descriptor must be set off by a comma, as in E12.4,E10.3.
          if (c == 'E' && peek('E')) {
            ++i_;
            if (!width(n.e, true)) return fail("Ew.dEe needs e");
          }
          break;
        case 'A':
          n.kind = FormatNode::kText;
          n.w = 0;
          skip_blanks();
          // A without a width keeps w at 0, which the writer and the reader take as the item's own
          // length. A written width of 0 is refused.
          if (!at_end() && s_[i_] >= '0' && s_[i_] <= '9' && !width(n.w, true))
            return fail("A with a bad width");
          break;
        case 'X':
          if (repeat < 0) return fail("X needs a count");
          n.kind = FormatNode::kSkip;
          // The count before X becomes its width, so 5X is one skip of five columns, and 0X skips
          // nothing.
          n.w = repeat;
          n.repeat = 1;
          break;
        case '/':
          n.kind = FormatNode::kSlash;
          break;
        case '\'':
        case '"':
          if (repeat >= 0) return fail("a count before a literal");
          n.kind = FormatNode::kLiteral;
          if (!literal(s_[i_ - 1], n.literal)) return fail("a literal without its closing quote");
          break;
        default:
          return fail(std::string("the edit descriptor '") + s_[i_ - 1] + "' is not supported");
      }
      out_.nodes.push_back(n);
    }
  }

 private:
  bool at_end() const { return i_ >= s_.size(); }
  void skip_blanks() {
    while (!at_end() && is_blank(s_[i_])) ++i_;
  }
  bool peek(char c) {
    skip_blanks();
    return !at_end() && up(s_[i_]) == c;
  }
  // Digits, blanks between them ignored.
  bool number(int& v) {
    v = 0;
    bool any = false;
    while (!at_end() && ((s_[i_] >= '0' && s_[i_] <= '9') || is_blank(s_[i_]))) {
      if (!is_blank(s_[i_])) {
        v = v * 10 + (s_[i_] - '0');
        any = true;
        // Tested after each digit, so v never exceeds 1000009 and cannot overflow an int, however
        // many digits follow.
        if (v > kMaxNumber) return false;
      }
      ++i_;
    }
    return any;
  }
  bool width(int& v, bool positive) {
    skip_blanks();
    if (at_end() || s_[i_] < '0' || s_[i_] > '9') return false;
    if (!number(v)) return false;
    return !positive || v > 0;
  }
  bool literal(char quote, std::string& out) {
    while (!at_end()) {
      char c = s_[i_++];
      if (c == quote) {
        // A doubled quote stands for one quote character, so 'it''s' gives it's. The other kind of
        // quote needs no doubling.
        if (!at_end() && s_[i_] == quote) {
          out += quote;
          ++i_;
          continue;
        }
        return true;
      }
      out += c;
    }
    return false;
  }
  int fail(const std::string& why) {
    msg_ = "bad format " + std::string(s_) + ": " + why;
    return kIoErrFormat;
  }

  std::string_view s_;
  size_t i_ = 0;
  ParsedFormat& out_;
  std::string& msg_;
};

const char* kind_name(ItemKind k) {
  switch (k) {
    case ItemKind::integer: return "an integer";
    case ItemKind::real: return "a real";
    case ItemKind::dreal: return "a double precision";
    case ItemKind::text: return "a text";
  }
  return "an";
}

bool fits(FormatNode::Kind d, ItemKind k) {
  switch (d) {
    case FormatNode::kInt: return k == ItemKind::integer;
    case FormatNode::kFixed:
    case FormatNode::kExp: return k == ItemKind::real || k == ItemKind::dreal;
    case FormatNode::kText: return k == ItemKind::text;
    default: return false;
  }
}

std::string mismatch(size_t element, ItemKind k, const FormatNode& n) {
  static const char* names[] = {"I", "F", "E", "A"};
  int idx = n.kind == FormatNode::kInt ? 0 : n.kind == FormatNode::kFixed ? 1
          : n.kind == FormatNode::kExp ? 2 : 3;
  return "item " + std::to_string(element) + " is " + kind_name(k) + " item for " +
         names[idx] + " editing";
}

// Prints twice, first only to measure, since a large value in F form can run to over 300 digits.
// The extra byte is for the terminator that snprintf writes and is cut off again. fmt must take
// one int precision and one double, in that order.
std::string printf_string(const char* fmt, int prec, double v) {
  int n = std::snprintf(nullptr, 0, fmt, prec, v);
  std::string s(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(s.data(), s.size(), fmt, prec, v);
  s.resize(static_cast<size_t>(n));
  return s;
}

// Right-justifies s in w columns. Text that does not fit becomes w asterisks and is never cut, so
// a wrong number cannot pass for a right one: 1234 in three columns gives ***.
std::string right(std::string s, int w) {
  if (static_cast<int>(s.size()) > w) return std::string(static_cast<size_t>(w), '*');
  return std::string(static_cast<size_t>(w) - s.size(), ' ') + s;
}

// Infinity and NaN as the standard writes them; empty for finite values.
std::string special(double v, int w) {
  if (std::isnan(v)) return right("NaN", w);
  if (!std::isinf(v)) return {};
  bool neg = std::signbit(v);
  // The long form needs 8 columns, or 9 with the minus sign; below that the short form is tried,
  // and right() gives asterisks if even that is too wide.
  if (w >= 8 + (neg ? 1 : 0)) return right(neg ? "-Infinity" : "Infinity", w);
  return right(neg ? "-Inf" : "Inf", w);
}

}  // namespace

int parse_format(std::string_view text, ParsedFormat& out, std::string& message) {
  return FormatParser(text, out, message).run();
}

namespace {

// The same few format texts come back for every line of a file.
struct FormatCache {
  std::map<std::string, ParsedFormat, std::less<>> formats;
};
FormatCache format_cache;

}  // namespace

// The pointer refers into the cache and holds until the cache is cleared, by reset_format_cache or
// by a new text arriving when 256 are stored. Adding an entry alone moves nothing, as map nodes
// stay put. Formats that fail to parse are not stored.
const ParsedFormat* cached_format(std::string_view text, std::string& message) {
  auto& cache = format_cache.formats;
  auto it = cache.find(text);
  if (it != cache.end()) return &it->second;
  ParsedFormat f;
  if (parse_format(text, f, message) != 0) return nullptr;
  if (cache.size() >= 256) cache.clear();
  return &cache.emplace(std::string(text), std::move(f)).first->second;
}

void reset_format_cache() { format_cache.formats.clear(); }

std::string edit_integer(long long v, int w, int m) {
  // Negating the lowest long long would overflow, so v + 1 is negated and the 1 added back
  // unsigned: for -5 that is 4 + 1 = 5.
  std::string digits = v == 0 ? "0" : std::to_string(v < 0 ? -(v + 1) + 1ULL : v + 0ULL);
  if (v == 0 && m == 0) digits.clear();
  // Zeros go in before the sign, so m counts digits only: -7 with w 6 and m 3 becomes 007, then
  // -007, then two blanks and -007.
  if (m > 0 && static_cast<int>(digits.size()) < m)
    digits.insert(0, static_cast<size_t>(m) - digits.size(), '0');
  if (v < 0) digits.insert(0, 1, '-');
  return right(digits, w);
}

std::string edit_fixed(double v, int w, int d) {
  std::string sp = special(v, w);
  if (!sp.empty()) return sp;
  std::string s = printf_string("%.*f", d, std::fabs(v));
  bool neg = std::signbit(v);
  // printf leaves out the point when d is 0, so it is added here, and the zero of "0." stays
  // because no other digit would be left. Otherwise a leading zero is given up only when the field
  // is too narrow: 0.25 with w 3 and d 2 gives .25.
  if (d == 0) {
    s += '.';
  } else if (s[0] == '0' && static_cast<int>(s.size()) + (neg ? 1 : 0) > w) {
    s.erase(0, 1);  // the zero before the point is optional
  }
  if (neg) s.insert(0, 1, '-');
  return right(s, w);
}

// Writes a fraction below 1 times a power of ten, while printf puts one digit before the point.
// Dropping the point and adding 1 to the exponent converts it: 1250 with d 3 prints as 1.25e+03
// and becomes 0.125E+04. d must be at least 1 for a nonzero value, as printf ignores a negative
// precision; format_write refuses d 0 beforehand.
std::string edit_exponent(double v, int w, int d, int e, char letter) {
  std::string sp = special(v, w);
  if (!sp.empty()) return sp;
  std::string digits;
  int exp = 0;
  if (v == 0) {
    digits.assign(static_cast<size_t>(d), '0');
  } else {
    std::string s = printf_string("%.*e", d - 1, std::fabs(v));
    size_t epos = s.find('e');
    for (size_t k = 0; k < epos; ++k)
      if (s[k] != '.') digits += s[k];
    exp = std::atoi(s.c_str() + epos + 1) + 1;
  }
  int aexp = exp < 0 ? -exp : exp;
  std::string ex;
  std::string num = std::to_string(aexp);
  if (e > 0) {
    // A stated exponent width is exact: shorter exponents are padded with zeros and longer ones
    // turn the whole field into asterisks.
    if (static_cast<int>(num.size()) > e) return std::string(static_cast<size_t>(w), '*');
    ex = std::string(1, letter) + (exp < 0 ? '-' : '+') +
         std::string(static_cast<size_t>(e) - num.size(), '0') + num;
  } else if (aexp <= 99) {
    ex = std::string(1, letter) + (exp < 0 ? '-' : '+') + (aexp < 10 ? "0" : "") + num;
  } else if (aexp <= 999) {
    // A three-digit exponent takes the letter's column, as in .100+101 for 1e100 with d 3.
    // scan_real reads this form back.
    ex = std::string(1, exp < 0 ? '-' : '+') + num;
  } else {
    return std::string(static_cast<size_t>(w), '*');
  }
  bool neg = std::signbit(v);
  std::string s = "." + digits + ex;
  // The zero before the point is written only if a column is free once the sign is counted.
  if (static_cast<int>(s.size()) + (neg ? 1 : 0) < w) s.insert(0, 1, '0');
  if (neg) s.insert(0, 1, '-');
  return right(s, w);
}

// Short text is right-justified and long text keeps its first w characters: abc in 5 columns gets
// two blanks in front, abcdef in 4 gives abcd.
std::string edit_text(std::string_view s, int w) {
  if (w == 0) return std::string(s);
  if (static_cast<size_t>(w) >= s.size())
    return std::string(static_cast<size_t>(w) - s.size(), ' ') + std::string(s);
  return std::string(s.substr(0, static_cast<size_t>(w)));
}

// Blanks are dropped wherever they stand, so "1 2" reads as 12 and an all-blank field as 0. A sign
// with no digits is an error, and out is left alone on failure.
int scan_integer(std::string_view field, int& out) {
  std::string s;
  for (char c : field)
    if (!is_blank(c)) s += c;
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  if (s.empty()) {
    out = 0;
    return 0;
  }
  if (i == s.size()) return kIoErrValue;
  long long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return kIoErrValue;
    v = v * 10 + (s[i] - '0');
    // The bound is one above the largest int so that -2147483648 passes; the check after the sign
    // is applied refuses the positive value. Testing at each digit also keeps v from overflowing.
    if (v > 2147483648LL) return kIoErrValue;
  }
  if (neg) v = -v;
  if (v > std::numeric_limits<int>::max()) return kIoErrValue;
  out = static_cast<int>(v);
  return 0;
}

// Collects the digits without the point and tracks the power of ten apart. With no point in the
// field the last d digits are decimals: 12345 with d 2 becomes 12345e-2, which is 123.45. A
// written point overrides d, so 1.5 becomes 15e-1.
int scan_real(std::string_view field, int d, bool single, double& out) {
  std::string s;
  for (char c : field)
    if (!is_blank(c)) s += up(c);
  if (s.empty()) {
    out = 0.0;
    return 0;
  }
  size_t i = 0;
  bool neg = false;
  if (s[i] == '+' || s[i] == '-') neg = s[i++] == '-';
  std::string_view rest(s.data() + i, s.size() - i);
  if (rest == "INF" || rest == "INFINITY") {
    out = neg ? -HUGE_VAL : HUGE_VAL;
    return 0;
  }
  if (rest.substr(0, 3) == "NAN" && (rest.size() == 3 || (rest[3] == '(' && rest.back() == ')'))) {
    out = std::numeric_limits<double>::quiet_NaN();
    return 0;
  }
  std::string digits;
  int frac = 0;
  bool point = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      digits += c;
      if (point) ++frac;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits.empty()) return kIoErrValue;
  long long exp = 0;
  if (i < s.size()) {
    char c = s[i];
    // The exponent may start with a letter or with a bare sign, so 1.5E3, 1.5D+3 and 1.5+3 all
    // mean 1500.
    if (c == 'E' || c == 'D' || c == 'Q') {
      ++i;
      c = i < s.size() ? s[i] : '\0';
    }
    if (c != '+' && c != '-' && !(c >= '0' && c <= '9')) return kIoErrValue;
    bool eneg = false;
    if (c == '+' || c == '-') eneg = s[i++] == '-';
    if (i >= s.size()) return kIoErrValue;
    for (; i < s.size(); ++i) {
      if (s[i] < '0' || s[i] > '9') return kIoErrValue;
      // Stops growing once past a million, which keeps a long exponent from overflowing while its
      // remaining characters are still checked.
      if (exp < 1000000) exp = exp * 10 + (s[i] - '0');
    }
    if (eneg) exp = -exp;
  }
  exp -= point ? frac : d;
  size_t nz = digits.find_first_not_of('0');
  if (nz == std::string::npos) {
    out = neg ? -0.0 : 0.0;
    return 0;
  }
  digits.erase(0, nz);
  // A magnitude below the smallest subnormal or above the largest finite value.
  long long magnitude = exp + static_cast<long long>(digits.size());
  // Leading zeros are gone, so the value lies below 10 to the power magnitude: 0.00123 leaves 123
  // with exponent -5 and magnitude -2. Beyond 400 either way the outcome is certain without a
  // conversion.
  if (magnitude > 400) return kIoErrValue;
  if (magnitude < -400) {
    out = neg ? -0.0 : 0.0;
    return 0;
  }
  std::string text = digits + "e" + std::to_string(exp);
  // Converts straight to float, since going through double would round twice and could miss the
  // nearest float.
  if (single) {
    float f = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), f);
    if (r.ec == std::errc::result_out_of_range) {
      // The error code is the same for too large and too small; the sign of magnitude tells them
      // apart. Too large is refused, too small reads as zero with its sign kept.
      if (magnitude > 0) return kIoErrValue;
      f = 0;
    } else if (r.ec != std::errc()) {
      return kIoErrValue;
    }
    out = neg ? -static_cast<double>(f) : static_cast<double>(f);
  } else {
    double v = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec == std::errc::result_out_of_range) {
      if (magnitude > 0) return kIoErrValue;
      v = 0;
    } else if (r.ec != std::errc()) {
      return kIoErrValue;
    }
    out = neg ? -v : v;
  }
  return 0;
}

void scan_text(std::string_view field, std::span<char> item) {
  size_t len = item.size();
  // A field wider than the item gives its rightmost characters, so abcdef read into four
  // characters leaves cdef. A narrower one is left-justified and padded with blanks.
  if (field.size() >= len) {
    std::copy(field.end() - static_cast<std::ptrdiff_t>(len), field.end(), item.begin());
  } else {
    std::copy(field.begin(), field.end(), item.begin());
    std::fill(item.begin() + static_cast<std::ptrdiff_t>(field.size()), item.end(), ' ');
  }
}

namespace {

// The parenthesised groups of a running format: repeat counts of the groups open, and the jump
// back to the reversion point when items are left at the format's closing parenthesis.
class Groups {
 public:
  // Steps pc over node n, an opening or an inner closing parenthesis; false (pc unchanged) at
  // the format's own closing parenthesis.
  bool step(const FormatNode& n, size_t& pc) {
    if (n.kind == FormatNode::kOpen) {
      open_.emplace_back(static_cast<int>(pc), n.repeat);
      ++pc;
      return true;
    }
    if (n.match == 0) return false;
    // The count was loaded at the opening node, so the body has already run once here. Jumping to
    // the node after the opening one avoids loading it again: 3(...) goes 3, 2, 1, 0 and runs
    // three times.
    if (--open_.back().second > 0) {
      pc = static_cast<size_t>(open_.back().first) + 1;
    } else {
      open_.pop_back();
      ++pc;
    }
    return true;
  }

  // Items are left at the end of the format: pc goes back to the reversion point (the caller
  // starts a new record). kIoErrFormat when nothing there could take them.
  int revert(const ParsedFormat& f, size_t& pc, std::string& message) {
    if (!f.reversion_has_data) {
      message = "the format has no edit descriptor for the items left";
      return kIoErrFormat;
    }
    open_.clear();
    // Resumes at the group's opening node, so that its repeat count is loaded afresh. Without a
    // group the start is node 1, because node 0 is never stepped over.
    pc = f.reversion == 0 ? 1 : static_cast<size_t>(f.reversion);
    return 0;
  }

 private:
  std::vector<std::pair<int, int>> open_;
};

// The steps a statement takes since it last transferred an item.
class StepBudget {
 public:
  bool step(std::string& message) {
    if (++steps_ <= kMaxSteps) return true;
    message = "a format that takes more than " + std::to_string(kMaxSteps) + " steps without an item";
    return false;
  }
  void item_done() { steps_ = 0; }

 private:
  long long steps_ = 0;
};

}  // namespace

int format_write(const ParsedFormat& f, OutItems items, const RecordSink& sink,
                 std::string& message) {
  ElementCursor<OutItem> cur(items);
  std::string rec;
  size_t pos = 0;
  auto put = [&](std::string_view t) {
    if (pos > kMaxRecord) return;  // reported at the next step
    // Skipped columns are filled only when text follows them, so a trailing X adds no blanks:
    // (I3,5X) writes three characters.
    if (pos > rec.size()) rec.append(pos - rec.size(), ' ');
    rec.replace(pos, std::min(t.size(), rec.size() - pos), t);
    pos += t.size();
  };
  auto end_record = [&]() {
    int st = sink(rec);
    rec.clear();
    pos = 0;
    return st;
  };
  Groups groups;
  StepBudget budget;
  size_t pc = 1;
  while (true) {
    if (!budget.step(message)) return kIoErrFormat;
    const FormatNode& n = f.nodes[pc];
    switch (n.kind) {
      case FormatNode::kOpen:
      case FormatNode::kClose:
        if (groups.step(n, pc)) continue;
        if (cur.done()) return end_record();
        // The reversion is tried before the record goes out, so a format with nothing for the
        // remaining items fails without sending that record.
        if (int st = groups.revert(f, pc, message)) return st;
        if (int st = end_record()) return st;
        continue;
      case FormatNode::kLiteral:
        put(n.literal);
        break;
      case FormatNode::kSkip:
        pos += static_cast<size_t>(n.w);
        break;
      case FormatNode::kSlash:
        for (int r = 0; r < n.repeat; ++r) {
          if (!budget.step(message)) return kIoErrFormat;
          if (int st = end_record()) return st;
        }
        break;
      default:
        for (int r = 0; r < n.repeat; ++r) {
          // With the items used up, output ends at the next data descriptor. Literals, skips and
          // slashes before it still take effect, so (I3,' mm',I3) with one item writes the number
          // and its unit.
          if (cur.done()) return end_record();
          const OutItem& it = cur.item();
          if (!fits(n.kind, it.kind())) {
            message = mismatch(cur.number(), it.kind(), n);
            return kIoErrItemType;
          }
          size_t k = cur.element();
          double v = it.kind() == ItemKind::real ? it.real(k) : it.dreal(k);
          switch (n.kind) {
            case FormatNode::kInt: put(edit_integer(it.integer(k), n.w, n.d)); break;
            case FormatNode::kFixed: put(edit_fixed(v, n.w, n.d)); break;
            case FormatNode::kExp:
              if (n.d == 0) {  // Ew.0 serves input only
                message = "E editing with no digits on output";
                return kIoErrFormat;
              }
              put(edit_exponent(v, n.w, n.d, n.e, n.letter));
              break;
            default: put(edit_text(it.text(), n.w)); break;
          }
          cur.next();
          budget.item_done();
        }
        break;
    }
    // Tested once per node; within a repeated descriptor put() itself stops adding text beyond the
    // limit.
    if (pos > kMaxRecord) {
      message = "a record longer than " + std::to_string(kMaxRecord) + " characters";
      return kIoErrRecordEnd;
    }
    ++pc;
  }
}

int format_read(const ParsedFormat& f, InItems items, const RecordSource& source,
                std::string& message) {
  ElementCursor<InItem> cur(items);
  std::string rec;
  size_t pos = 0;
  auto next_record = [&]() {
    pos = 0;
    return source(rec);
  };
  // The first record is fetched before the format is looked at, so a read without items still
  // consumes one.
  if (int st = next_record()) return st;
  // The field of width w at the position; past the end of the record it reads as blanks.
  auto field = [&](size_t w) {
    // The padding goes on the right and no further record is fetched, so a number in a short
    // record reads normally: "12" under I5 gives 12. A field wholly past the end reads as 0 or as
    // blanks.
    std::string fld = pos < rec.size() ? rec.substr(pos, w) : std::string();
    fld.resize(w, ' ');
    pos += w;
    return fld;
  };
  Groups groups;
  StepBudget budget;
  size_t pc = 1;
  while (true) {
    if (!budget.step(message)) return kIoErrFormat;
    const FormatNode& n = f.nodes[pc];
    switch (n.kind) {
      case FormatNode::kOpen:
      case FormatNode::kClose:
        if (groups.step(n, pc)) continue;
        if (cur.done()) return 0;
        if (int st = groups.revert(f, pc, message)) return st;
        if (int st = next_record()) return st;
        continue;
      case FormatNode::kLiteral:
        message = "a literal in the format of a read";
        return kIoErrFormat;
      case FormatNode::kSkip:
        pos += static_cast<size_t>(n.w);
        break;
      case FormatNode::kSlash:
        for (int r = 0; r < n.repeat; ++r) {
          if (!budget.step(message)) return kIoErrFormat;
          if (int st = next_record()) return st;
        }
        break;
      default:
        for (int r = 0; r < n.repeat; ++r) {
          if (cur.done()) return 0;
          const InItem& it = cur.item();
          if (!fits(n.kind, it.kind())) {
            message = mismatch(cur.number(), it.kind(), n);
            return kIoErrItemType;
          }
          size_t k = cur.element();
          if (n.kind == FormatNode::kText) {
            size_t w = n.w == 0 ? it.text().size() : static_cast<size_t>(n.w);
            scan_text(field(w), it.text());
          } else {
            std::string fld = field(static_cast<size_t>(n.w));
            int st = 0;
            if (n.kind == FormatNode::kInt) {
              st = scan_integer(fld, it.integer(k));
            } else {
              double v = 0;
              // Passing the item's kind makes a single precision value already rounded to float,
              // so the cast below changes nothing.
              st = scan_real(fld, n.d, it.kind() == ItemKind::real, v);
              if (st == 0) {
                if (it.kind() == ItemKind::real)
                  it.real(k) = static_cast<float>(v);
                else
                  it.dreal(k) = v;
              }
            }
            // The scan functions set their result only on success, so the failing item keeps its
            // old value while the items before it hold what was read.
            if (st != 0) {
              message = "bad value \"" + fld + "\" for item " + std::to_string(cur.number());
              return st;
            }
          }
          cur.next();
          budget.item_done();
        }
        break;
    }
    if (pos > kMaxRecord) {
      message = "a record longer than " + std::to_string(kMaxRecord) + " characters";
      return kIoErrRecordEnd;
    }
    ++pc;
  }
}

}  // namespace platform
