#pragma once
// Tables of the drilling kernel sized at run time: rows of n values of 4 bytes, numbered from
// 1, all zero when they are allocated. An allocation that cannot be had leaves the table empty
// and says so, so that the caller can take its own failure path instead of writing into
// nothing.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace drillcycle {

template <class T>
class DynamicArray {
 public:
  // Drops the rows held, then holds count rows (0 or more) of n zero values (n at least 1).
  // Returns false, holding nothing, when n or count is out of range or the memory cannot be
  // had.
  bool allocate(int n, int count);
  // Grows to count rows, the rows held kept and the new ones zero; false (the table as it
  // was) when the memory cannot be had.
  bool grow(int count);
  // Frees the rows; nothing happens when none are held.
  void release();

  bool held() const { return per_row_ > 0; }
  int rows() const { return rows_; }
  int per_row() const { return per_row_; }
  // Row r (1 to rows), its n values one after the other; value c (1 to n) of row r.
  T* row(int r) {
    return values_.data() + static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(per_row_);
  }
  const T* row(int r) const {
    return values_.data() + static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(per_row_);
  }
  T& at(int r, int c) { return row(r)[c - 1]; }
  const T& at(int r, int c) const { return row(r)[c - 1]; }

 private:
  std::vector<T> values_;
  int per_row_ = 0;
  int rows_ = 0;
};

using RealArray = DynamicArray<float>;
using IntArray = DynamicArray<std::int32_t>;

// The kernel's entries, one pair per type of table: a zeroed table of count rows of n values
// (true, or false when the memory cannot be had and the table is left empty), and its release.
bool alorea(RealArray& base, int n, int count);
bool aloint(IntArray& base, int n, int count);
void frerea(RealArray& base);
void freint(IntArray& base);

// The most bytes that one table may take (tests, to make an allocation fail); a negative
// value, as at start, leaves only the memory of the process as the bound.
void set_dynamic_array_limit(std::int64_t bytes);
void reset_dynamic_arrays();

}  // namespace drillcycle
