#pragma once
// Dynamic storage: a growable byte area addressed by offsets rather than pointers, so that it
// can move when it grows. The message stores keep their roots, sections and string pools in
// such storages and refer to them only by offsets.
#include <cstddef>

namespace sys {

struct DynStorage;

// A storage with a data block of increment bytes; nullptr when memory runs out ("Dynamic
// storage: no more memory\n") or when increment is 0 or less.
DynStorage* dyn_create(int increment);

// Offset of n new bytes (rounded up to a multiple of 4) at the end of the used part; the
// block grows by one increment at a time. -1 after a warning when it cannot grow, or for a
// negative n.
int dyn_reserve(DynStorage* h, int n);

// Resizes the data block to the used size.
void dyn_shrink(DynStorage* h);

// Frees the data block and the storage.
void dyn_free(DynStorage* h);

// Address of offset in the current data block, valid until the next growth; nullptr for a
// negative offset, and nullptr with a warning for an offset at or past the used size.
void* dyn_pointer(DynStorage* h, int offset);

// Offset of a copy of the NUL-terminated text, or -1.
int dyn_add_string(DynStorage* h, const char* text);

// Used size and capacity in bytes.
int dyn_used(const DynStorage* h);
int dyn_capacity(const DynStorage* h);

}  // namespace sys
