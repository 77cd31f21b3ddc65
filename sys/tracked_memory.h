#pragma once
// Tracked memory: every block of the library's own allocator is recorded with its kind
// (permanent or temporary), size and serial number, so that freeing or resizing the wrong
// kind of block, a block twice, or a foreign pointer stops the program with a clear message.
// Permanent memory (the stores that live for the whole process) is kept within a budget.
#include <cstddef>
#include <cstdint>
#include <string>

namespace sys {

// Permanent block of n bytes, or nullptr. Blocks of more than 1024 bytes are refused silently
// when the permanent bytes in use plus n would reach the budget. Allocator failure: warning
// "Wmallocp: No more memory !".
void* Wmallocp(std::size_t n);

// Resizes the permanent block p (Wmallocp(n) when p is null). Returns nullptr and leaves p
// valid when the resize is refused or fails. A block that is not permanent is fatal.
void* Wreallocp(void* p, std::size_t n);

// Temporary block, or nullptr after the warning "Wmalloc(%d) : No more memory !".
void* Wmalloc(std::size_t n);

// Resizes the temporary block p; nullptr (p still valid) after a warning on failure. A block
// that is not temporary is fatal.
void* Wrealloc(void* p, std::size_t n);

// Frees a permanent or temporary block; 0. A freed or foreign pointer is fatal.
int Wfree(void* p);

// The number of bytes the process can allocate, probed by blocks of 4 MB down to 1 KB and
// bounded at 2 GiB.
std::int64_t probe_memory();

// "data base memory : %d/%d, rest : %d": permanent bytes, all bytes, a fresh probe.
std::string memory_report();

std::int64_t permanent_in_use();
std::int64_t all_in_use();
std::int64_t memory_budget();             // 0.7 x probe, computed when first needed
void set_memory_budget(std::int64_t n);
std::int64_t budget_left();

// Freed blocks are remembered, to tell a double free from a foreign pointer, for the most
// recent frees only: at most this many.
constexpr std::size_t kFreedBlocksRemembered = 4096;

// The number of freed blocks remembered now (for the tests).
std::size_t freed_blocks_remembered();

// The budget computed anew when next needed and serial numbers counted from 0 again, as in a
// new process (for the tests); the blocks in use stay tracked.
void reset_tracked_memory();

}  // namespace sys
