/*
 * Keeps each table in one zero-filled vector and checks a requested size against the address range
 * and a shared byte limit before asking for memory. Allocation empties the table first, while
 * growth changes it only once both steps succeed, so a failure leaves nothing in the one case and
 * the old rows in the other. The limit is read at each request and does not touch tables already
 * held.
 */
#include "drillcycle/dynamic_arrays.h"

#include <new>
#include <stdexcept>

namespace drillcycle {
namespace {

struct DynamicArrayState {
  std::int64_t byte_limit = -1;
};
DynamicArrayState dynamic_array_state;

// Whether count rows of n values of `size` bytes may be asked for.
bool within_limit(int n, int count, std::size_t size) {
  if (n < 1 || count < 0) return false;
  const std::int64_t values = static_cast<std::int64_t>(n) * count;  // both below 2^31: no overflow
  // Dividing the maximum instead of multiplying the values keeps this test, and the product below,
  // from overflowing.
  if (values > static_cast<std::int64_t>(PTRDIFF_MAX / static_cast<std::ptrdiff_t>(size))) return false;
  const std::int64_t limit = dynamic_array_state.byte_limit;
  return limit < 0 || values * static_cast<std::int64_t>(size) <= limit;
}

// Sizes the values to size, new ones zero; false (the values as they were) when the memory
// cannot be had.
template <class T>
bool resized(std::vector<T>& values, std::size_t size) {
  try {
    values.resize(size, T{});
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

}  // namespace

template <class T>
bool DynamicArray<T>::allocate(int n, int count) {
  release();
  if (!within_limit(n, count, sizeof(T)) ||
      !resized(values_, static_cast<std::size_t>(n) * static_cast<std::size_t>(count)))
    return false;
  // Set only once the storage exists, because held() reads per_row_; a table of 0 rows therefore
  // counts as held.
  per_row_ = n;
  rows_ = count;
  return true;
}

template <class T>
bool DynamicArray<T>::grow(int count) {
  if (!held() || count <= rows_) return held();
  // The limit applies to the whole enlarged table, not to the added rows. Growth may move the
  // storage, so pointers taken from row() before it must be fetched again.
  if (!within_limit(per_row_, count, sizeof(T)) ||
      !resized(values_, static_cast<std::size_t>(per_row_) * static_cast<std::size_t>(count)))
    return false;
  rows_ = count;
  return true;
}

template <class T>
void DynamicArray<T>::release() {
  // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
  std::vector<T>().swap(values_);
  per_row_ = 0;
  rows_ = 0;
}

template class DynamicArray<float>;
template class DynamicArray<std::int32_t>;

bool alorea(RealArray& base, int n, int count) { return base.allocate(n, count); }
bool aloint(IntArray& base, int n, int count) { return base.allocate(n, count); }
void frerea(RealArray& base) { base.release(); }
void freint(IntArray& base) { base.release(); }

void set_dynamic_array_limit(std::int64_t bytes) { dynamic_array_state.byte_limit = bytes; }
void reset_dynamic_arrays() { dynamic_array_state = DynamicArrayState{}; }

}  // namespace drillcycle
