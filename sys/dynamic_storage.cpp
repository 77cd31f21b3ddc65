/*
 * Manages a byte block that grows in fixed steps and hands out offsets, which stay valid when the
 * block moves. dyn_reserve does the growing, and dyn_add_string builds on it; dyn_pointer turns an
 * offset into an address for immediate use.
 */
#include "sys/dynamic_storage.h"

#include <cstring>

#include "sys/reports.h"
#include "sys/tracked_memory.h"

namespace sys {

struct DynStorage {
  char* data;
  // Stays a multiple of 4 and never exceeds capacity, so each reservation starts on a 4-byte step.
  int used;
  int capacity;
  int increment;
};

DynStorage* dyn_create(int increment) {
  if (increment <= 0) return nullptr;
  auto* h = static_cast<DynStorage*>(Wmallocp(sizeof(DynStorage)));
  if (h == nullptr) return nullptr;
  h->data = static_cast<char*>(Wmallocp(static_cast<std::size_t>(increment)));
  if (h->data == nullptr) {
    warn("Dynamic storage: no more memory\n");
    Wfree(h);
    return nullptr;
  }
  h->used = 0;
  h->capacity = increment;
  h->increment = increment;
  return h;
}

int dyn_reserve(DynStorage* h, int n) {
  if (h == nullptr || n < 0) return -1;
  // Computed in 64 bits so that rounding cannot overflow: 5 becomes 8, and 0 stays 0 and returns
  // the current end.
  long long rounded = (static_cast<long long>(n) + 3) / 4 * 4;
  if (h->used + rounded > 0x7fffffffLL) return -1;
  while (h->used + rounded > h->capacity) {
    long long want = static_cast<long long>(h->capacity) + h->increment;
    void* grown = want > 0x7fffffffLL ? nullptr : Wreallocp(h->data, static_cast<std::size_t>(want));
    if (grown == nullptr) {
      warn(format_text("Dynamic storage: no more memory, could not expand from %d to %lld bytes\n",
                       h->capacity, want));
      return -1;
    }
    // Stored after each step, so if a later step fails the storage is larger but consistent, with
    // used unchanged.
    h->data = static_cast<char*>(grown);
    h->capacity = static_cast<int>(want);
  }
  int offset = h->used;
  h->used += static_cast<int>(rounded);
  return offset;
}

void dyn_shrink(DynStorage* h) {
  if (h == nullptr) return;
  void* shrunk = Wreallocp(h->data, static_cast<std::size_t>(h->used));
  if (shrunk == nullptr) return;
  h->data = static_cast<char*>(shrunk);
  h->capacity = h->used;
}

void dyn_free(DynStorage* h) {
  if (h == nullptr) return;
  Wfree(h->data);
  Wfree(h);
}

void* dyn_pointer(DynStorage* h, int offset) {
  if (h == nullptr || offset < 0) return nullptr;
  if (offset >= h->used) {
    warn("Dynamic storage: trying to access unallocated memory\n");
    return nullptr;
  }
  return h->data + offset;
}

int dyn_add_string(DynStorage* h, const char* text) {
  if (h == nullptr || text == nullptr) return -1;
  std::size_t len = std::strlen(text) + 1;
  if (len > 0x7ffffff0u) return -1;
  int offset = dyn_reserve(h, static_cast<int>(len));
  if (offset < 0) return -1;
  // The address is formed after the reservation, which may have moved the block; for the same
  // reason text must not point into this storage.
  std::memcpy(h->data + offset, text, len);
  return offset;
}

int dyn_used(const DynStorage* h) { return h == nullptr ? 0 : h->used; }
int dyn_capacity(const DynStorage* h) { return h == nullptr ? 0 : h->capacity; }

}  // namespace sys
