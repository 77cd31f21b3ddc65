#pragma once
// The items of a unit I/O statement and the statement statuses. A write takes values, a read
// takes references; arrays stand for their elements in order, as an array name does in an
// I/O list.
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// Statement statuses in the way of IOSTAT: 0, end of file (negative), errors (positive).
constexpr int kIoOk = 0;
constexpr int kIoEnd = -1;
constexpr int kIoErrNotConnected = 1;  // a unit that was never opened, or a bad unit number
constexpr int kIoErrOpen = 2;          // open or close refused (file missing, exists, in use...)
constexpr int kIoErrFormat = 3;        // a format text that cannot be used
constexpr int kIoErrItemType = 4;      // an item that does not fit its edit descriptor
constexpr int kIoErrValue = 5;         // input that is not a value of the item's kind
constexpr int kIoErrRecordEnd = 6;     // reading or writing past the end of a record
constexpr int kIoErrLayout = 7;        // a file that is not in the layout its unit expects
constexpr int kIoErrAccess = 8;        // a statement that the unit's access or form forbids
constexpr int kIoErrRecordNumber = 9;  // a direct-access record number out of range
constexpr int kIoErrSystem = 10;       // the host refused a read or a write

// Which outcomes the caller handles, as IOSTAT=, END= and ERR= would say. An outcome that is
// not handled ends the program with a message on standard error and exit status 1.
enum class Handle { none = 0, end = 1, error = 2, all = 3 };

enum class ItemKind { integer, real, dreal, text };

// A value to write. Texts are taken as they stand (a NUL is a character); pass a fixed-field
// text as std::string_view(text, length). A plain char is refused so that it is not taken
// for an integer.
class OutItem {
 public:
  OutItem(int v) : kind_(ItemKind::integer), count_(1), i_(v) {}
  OutItem(float v) : kind_(ItemKind::real), count_(1), f_(v) {}
  OutItem(double v) : kind_(ItemKind::dreal), count_(1), d_(v) {}
  OutItem(std::string_view s) : kind_(ItemKind::text), count_(1), text_(s) {}
  OutItem(const char* s) : OutItem(std::string_view(s)) {}
  OutItem(const std::string& s) : OutItem(std::string_view(s)) {}
  OutItem(std::span<const int> a) : kind_(ItemKind::integer), count_(a.size()), ia_(a.data()) {}
  OutItem(std::span<const float> a) : kind_(ItemKind::real), count_(a.size()), fa_(a.data()) {}
  OutItem(std::span<const double> a) : kind_(ItemKind::dreal), count_(a.size()), da_(a.data()) {}
  OutItem(char) = delete;
  OutItem(bool) = delete;

  ItemKind kind() const { return kind_; }
  std::size_t count() const { return count_; }  // elements
  int integer(std::size_t k) const { return ia_ ? ia_[k] : i_; }
  float real(std::size_t k) const { return fa_ ? fa_[k] : f_; }
  double dreal(std::size_t k) const { return da_ ? da_[k] : d_; }
  std::string_view text() const { return text_; }

 private:
  ItemKind kind_;
  std::size_t count_;
  int i_ = 0;
  float f_ = 0;
  double d_ = 0;
  std::string_view text_;
  const int* ia_ = nullptr;
  const float* fa_ = nullptr;
  const double* da_ = nullptr;
};

// A variable to read into. A text is filled to its whole length (blank-padded); a
// std::string is filled to its current size.
class InItem {
 public:
  InItem(int& v) : kind_(ItemKind::integer), count_(1), ip_(&v) {}
  InItem(float& v) : kind_(ItemKind::real), count_(1), fp_(&v) {}
  InItem(double& v) : kind_(ItemKind::dreal), count_(1), dp_(&v) {}
  InItem(std::span<char> s) : kind_(ItemKind::text), count_(1), text_(s) {}
  InItem(std::string& s) : InItem(std::span<char>(s.data(), s.size())) {}
  InItem(std::span<int> a) : kind_(ItemKind::integer), count_(a.size()), ip_(a.data()) {}
  InItem(std::span<float> a) : kind_(ItemKind::real), count_(a.size()), fp_(a.data()) {}
  InItem(std::span<double> a) : kind_(ItemKind::dreal), count_(a.size()), dp_(a.data()) {}

  ItemKind kind() const { return kind_; }
  std::size_t count() const { return count_; }
  int& integer(std::size_t k) const { return ip_[k]; }
  float& real(std::size_t k) const { return fp_[k]; }
  double& dreal(std::size_t k) const { return dp_[k]; }
  std::span<char> text() const { return text_; }

 private:
  ItemKind kind_;
  std::size_t count_;
  int* ip_ = nullptr;
  float* fp_ = nullptr;
  double* dp_ = nullptr;
  std::span<char> text_;
};

// An item list: a braced list at the call, or a span of items built beforehand.
template <class T>
class Items {
 public:
  Items() = default;
  // The list lives until the end of the statement's call, which is all an item list needs.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winit-list-lifetime"
#endif
  Items(std::initializer_list<T> list) : data_(list.begin()), size_(list.size()) {}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  Items(std::span<const T> list) : data_(list.data()), size_(list.size()) {}
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  std::size_t size() const { return size_; }
  const T& operator[](std::size_t i) const { return data_[i]; }

 private:
  const T* data_ = nullptr;
  std::size_t size_ = 0;
};

using OutItems = Items<OutItem>;
using InItems = Items<InItem>;

// Walks the elements of an item list, arrays element by element, empty arrays skipped.
template <class T>
class ElementCursor {
 public:
  explicit ElementCursor(Items<T> items) : items_(items) { settle(); }
  bool done() const { return i_ >= items_.size(); }
  const T& item() const { return items_[i_]; }
  std::size_t element() const { return k_; }
  std::size_t number() const { return n_ + 1; }  // 1-based element count, for messages
  void next() {
    ++k_;
    ++n_;
    settle();
  }

 private:
  void settle() {
    while (i_ < items_.size() && k_ >= items_[i_].count()) {
      ++i_;
      k_ = 0;
    }
  }
  Items<T> items_;
  std::size_t i_ = 0, k_ = 0, n_ = 0;
};

}  // namespace platform
