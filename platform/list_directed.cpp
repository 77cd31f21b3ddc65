/*
 * Writes items as one list-directed record and reads items back from a run of records. For output,
 * list_record joins the items, and both overloads of list_real share shortest_real. For input,
 * list_read asks one ListScanner for a value per item and converts it with scan_integer or
 * scan_real. The scanner fetches records from the source only as it needs them and carries its
 * place, a pending repeat and the comma state from one item to the next, so one scanner has to
 * serve the whole read.
 */
#include "platform/list_directed.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace platform {
namespace {

// to_chars without a precision yields the fewest digits that read back in type T, so v must keep
// its own type: 0.1f widened to double would come out as 0.10000000149011612. The digits and
// exponent are then taken apart and laid out anew.
template <class T>
std::string shortest_real(T v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
  // signbit also sees the minus of a negative zero, which v < 0 would miss.
  std::string sign = std::signbit(v) ? "-" : "";
  if (v == 0) return sign + "0.0";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  std::string s(buf, r.ptr);
  size_t epos = s.find('e');
  std::string digits;
  for (size_t k = 0; k < epos; ++k)
    if (s[k] != '.') digits += s[k];
  // 12.5 arrives as "1.25e+01", so digits is "125" and x is 1; the point belongs after digit x +
  // 1.
  int x = std::atoi(s.c_str() + epos + 1);
  if (x >= -4 && x < 16) {
    if (x >= 0) {
      // The first x + 1 digits form the whole part, filled up with zeros when there are fewer: 100
      // has digits "1" and x = 2, giving "100" and the fraction "0".
      std::string ip = digits.substr(0, std::min(digits.size(), static_cast<size_t>(x) + 1));
      ip.append(static_cast<size_t>(x) + 1 - ip.size(), '0');
      std::string fp = digits.size() > static_cast<size_t>(x) + 1
                           ? digits.substr(static_cast<size_t>(x) + 1)
                           : "0";
      return sign + ip + "." + fp;
    }
    // The point moves left past -x - 1 zeros: 0.00025 has digits "25" and x = -4, so three zeros
    // go in front.
    return sign + "0." + std::string(static_cast<size_t>(-x - 1), '0') + digits;
  }
  int ax = x < 0 ? -x : x;
  std::string e = std::to_string(ax);
  if (e.size() < 2) e.insert(0, 1, '0');
  return sign + digits.substr(0, 1) + "." + (digits.size() > 1 ? digits.substr(1) : "0") + "E" +
         (x < 0 ? "-" : "+") + e;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool ends_value(char c) { return is_blank(c) || c == ',' || c == '/'; }

// The values of a list-directed read, taken from the records one after the other.
class ListScanner {
 public:
  ListScanner(const RecordSource& source, std::string& message)
      : source_(source), msg_(message) {}

  // A value, a null value or the slash that ends the read; 0, kIoEnd or an error.
  enum Kind { kValue, kNull, kSlash };
  // value and quoted count only when kind comes back as kValue.
  int next(Kind& kind, std::string& value, bool& quoted) {
    if (!started_) {
      started_ = true;
      if (int st = load()) return st;
    }
    // Pending repeats are served before the record is looked at; pos_ already stands behind their
    // separator.
    if (repeat_left_ > 0) {
      --repeat_left_;
      kind = repeat_null_ ? kNull : kValue;
      value = repeat_value_;
      quoted = repeat_quoted_;
      return 0;
    }
    while (true) {
      while (pos_ < rec_.size() && is_blank(rec_[pos_])) ++pos_;
      if (pos_ < rec_.size()) {
        // The end of a record counts as a blank, so a comma that opens the next record
        // separates the value before it and is no null value.
        if (rec_[pos_] != ',' || !comma_due_) break;
        ++pos_;
        comma_due_ = false;
        continue;
      }
      if (int st = load()) return st;
    }
    comma_due_ = false;
    char c = rec_[pos_];
    // after_value has taken the comma that closed the last value, so a comma met here stands for
    // an empty place: "1,,2" gives 1, a null value and 2.
    if (c == ',') {
      ++pos_;
      kind = kNull;
      return 0;
    }
    // pos_ stays on the slash, so a further call would report it again.
    if (c == '/') {
      kind = kSlash;
      return 0;
    }
    // A repeat count: digits and a star.
    size_t p = pos_;
    while (p < rec_.size() && rec_[p] >= '0' && rec_[p] <= '9') ++p;
    long repeat = 0;
    if (p > pos_ && p < rec_.size() && rec_[p] == '*') {
      // The cap is applied after each digit, so a long run of digits cannot grow the count without
      // bound.
      for (size_t k = pos_; k < p; ++k) repeat = std::min(repeat * 10 + (rec_[k] - '0'), 1L << 30);
      if (repeat == 0) {
        msg_ = "a repeat count of zero";
        return kIoErrValue;
      }
      pos_ = p + 1;
    }
    // "3*," yields three null values. Without a count this is false, as blanks, commas and slashes
    // were dealt with above.
    bool null_value = repeat > 0 && (pos_ >= rec_.size() || ends_value(rec_[pos_]));
    if (!null_value) {
      if (int st = scan_value(value, quoted)) return st;
    }
    // The separator is consumed once for the whole group, so "2*5,6" gives 5, 5 and 6.
    after_value();
    kind = null_value ? kNull : kValue;
    // This call hands out the first copy itself; "3*7" leaves two for later calls.
    if (repeat > 1) {
      repeat_left_ = repeat - 1;
      repeat_null_ = null_value;
      repeat_value_ = value;
      repeat_quoted_ = quoted;
    }
    return 0;
  }

 private:
  int load() {
    pos_ = 0;
    return source_(rec_);
  }

  // Needs pos_ on a character of the record. A quote delimits only as the first character; inside
  // an undelimited text it is an ordinary one.
  int scan_value(std::string& value, bool& quoted) {
    value.clear();
    quoted = false;
    char q = rec_[pos_];
    if (q == '\'' || q == '"') {
      quoted = true;
      ++pos_;
      while (true) {
        if (pos_ >= rec_.size()) {
          // The record boundary adds no character: "'ab" followed by "cd'" gives abcd. The new
          // record may be empty, so the bounds are tested again.
          if (int st = load()) return st;  // a delimited text runs over records
          continue;
        }
        char c = rec_[pos_++];
        if (c == q) {
          // The doubled quote must lie within one record; a quote that is a record's last
          // character closes the text.
          if (pos_ < rec_.size() && rec_[pos_] == q) {
            value += q;
            ++pos_;
            continue;
          }
          return 0;
        }
        value += c;
      }
    }
    while (pos_ < rec_.size() && !ends_value(rec_[pos_])) value += rec_[pos_++];
    return 0;
  }

  // One separator after a value: blanks and at most one comma. Without a comma the separator
  // may still end in one further on, after the end of the record.
  void after_value() {
    while (pos_ < rec_.size() && is_blank(rec_[pos_])) ++pos_;
    comma_due_ = !(pos_ < rec_.size() && rec_[pos_] == ',');
    if (!comma_due_) ++pos_;
  }

  // Both are references held for the scanner's whole life, so the source and the message must
  // outlive it.
  const RecordSource& source_;
  std::string& msg_;
  std::string rec_;
  size_t pos_ = 0;
  bool started_ = false;
  bool comma_due_ = false;  // the last value's separator has had no comma yet
  long repeat_left_ = 0;
  bool repeat_null_ = false;
  std::string repeat_value_;
  bool repeat_quoted_ = false;
};

// scan_integer takes an all-blank field as zero, so an empty value is refused before it gets
// there.
int strict_integer(const std::string& s, int& out) {
  if (s.empty()) return kIoErrValue;
  return scan_integer(s, out);
}

}  // namespace

std::string list_real(float v) { return shortest_real(v); }
std::string list_real(double v) { return shortest_real(v); }

// 1, 2.5, "x" and 3 give " 1 2.5x3": a text clears after_number, so no blank follows it. Without
// items the record is a single blank.
std::string list_record(OutItems items) {
  std::string rec = " ";
  bool after_number = false;
  for (ElementCursor<OutItem> cur(items); !cur.done(); cur.next()) {
    const OutItem& it = cur.item();
    size_t k = cur.element();
    if (it.kind() == ItemKind::text) {
      rec += it.text();
      after_number = false;
      continue;
    }
    if (after_number) rec += ' ';
    switch (it.kind()) {
      case ItemKind::integer: rec += std::to_string(it.integer(k)); break;
      case ItemKind::real: rec += list_real(it.real(k)); break;
      default: rec += list_real(it.dreal(k)); break;
    }
    after_number = true;
  }
  return rec;
}

// Items are stored as they are read, so those before an error or the end of the file keep their
// new values.
int list_read(InItems items, const RecordSource& source, std::string& message) {
  ListScanner scan(source, message);
  std::string value;
  for (ElementCursor<InItem> cur(items); !cur.done(); cur.next()) {
    ListScanner::Kind kind;
    bool quoted = false;
    if (int st = scan.next(kind, value, quoted)) return st;
    if (kind == ListScanner::kSlash) return 0;
    if (kind == ListScanner::kNull) continue;
    const InItem& it = cur.item();
    size_t k = cur.element();
    int st = 0;
    // Texts take quoted and bare values alike, cut to the item's length or filled with blanks.
    // This comes before the quoted test below, which refuses '12' for a number.
    if (it.kind() == ItemKind::text) {
      std::span<char> t = it.text();
      size_t n = std::min(value.size(), t.size());
      std::copy(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(n), t.begin());
      std::fill(t.begin() + static_cast<std::ptrdiff_t>(n), t.end(), ' ');
      continue;
    }
    if (quoted) {
      st = kIoErrValue;
    } else if (it.kind() == ItemKind::integer) {
      st = strict_integer(value, it.integer(k));
    } else {
      double v = 0;
      // With d = 0 a number typed without a point stays whole: 25 reads as 25.0.
      st = value.empty() ? kIoErrValue
                         : scan_real(value, 0, it.kind() == ItemKind::real, v);
      // A real item is assigned only after a successful scan, so a bad value leaves it unchanged.
      if (st == 0) {
        if (it.kind() == ItemKind::real)
          it.real(k) = static_cast<float>(v);
        else
          it.dreal(k) = v;
      }
    }
    if (st != 0) {
      message = "bad value \"" + value + "\" for item " + std::to_string(cur.number()) +
                " of a list-directed read";
      return st;
    }
  }
  return 0;
}

}  // namespace platform
