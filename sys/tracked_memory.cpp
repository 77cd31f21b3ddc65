/*
 * Wraps malloc, realloc and free with a table of live blocks, so that totals are known and wrong
 * pointers are reported through fatal. An allocation enters the table through record, a free
 * leaves it through forget, and a resize does both. Permanent blocks also count against a budget,
 * by default 0.7 of the memory that probe_memory can obtain. The table is shared without a lock,
 * so calls must not overlap between threads.
 */
#include "sys/tracked_memory.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

#include "sys/reports.h"
#include "sys/settings.h"

namespace sys {
namespace {

// Permanent blocks count in both totals, temporary ones only in the overall one. The kind decides
// which resize function accepts the block; Wfree takes both.
enum class Kind { permanent, temporary };

struct Block {
  Kind kind;
  std::size_t size;
  // Given once at allocation and kept through resizes, so messages name the same block throughout.
  int serial;
};

// The addresses and serial numbers of the most recent frees, in a ring: a double free of one
// of them is told apart from a foreign pointer, in memory that does not grow with every free.
class FreedBlocks {
 public:
  void add(std::uintptr_t p, int serial) {
    // next_ is the slot written next; once the ring is full that is the oldest entry, which is
    // lost.
    slots_[next_] = Freed{p, serial};
    next_ = (next_ + 1) % slots_.size();
    if (used_ < slots_.size()) ++used_;
  }
  // The serial number of the latest free of p; nothing when p is not among them.
  std::optional<int> serial_of(std::uintptr_t p) const {
    // Walks back from the newest entry, since an address may occur more than once after reuse.
    // Adding the size first keeps the unsigned index from wrapping: in a ring of 8 with next_ 0, k
    // 1 gives slot 7.
    for (std::size_t k = 1; k <= used_; ++k) {
      const Freed& f = slots_[(next_ + slots_.size() - k) % slots_.size()];
      if (f.address == p) return f.serial;
    }
    return std::nullopt;
  }
  bool contains(std::uintptr_t p) const { return serial_of(p).has_value(); }
  std::size_t size() const { return used_; }

 private:
  struct Freed {
    std::uintptr_t address = 0;
    int serial = 0;
  };
  std::array<Freed, kFreedBlocksRemembered> slots_{};
  std::size_t next_ = 0;
  std::size_t used_ = 0;
};

// Live blocks, and the blocks freed last.
struct MemoryTable {
  std::unordered_map<std::uintptr_t, Block> live;
  FreedBlocks freed;
  std::int64_t permanent = 0;
  std::int64_t all = 0;
  int next_serial = 0;
  // 0 means not measured yet.
  std::int64_t budget = 0;
};
// Never destroyed: the exit handlers free blocks, and may run after the destructors of statics.
MemoryTable& memory_table = *new MemoryTable;

// Permanent requests up to this size skip the budget check.
constexpr std::size_t kSmallBlock = 1024;
constexpr std::int64_t kProbeCap = std::int64_t{2} << 30;

// malloc(0) may return nullptr; asking for one byte makes nullptr mean failure alone. The table
// still records size 0.
void* raw_alloc(std::size_t n) { return std::malloc(n == 0 ? 1 : n); }

// Blocks are known by their address as a number; a resized block's old address is only a key.
std::uintptr_t key(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

void record(void* p, Kind kind, std::size_t n, int serial) {
  MemoryTable& t = memory_table;
  t.live[key(p)] = Block{kind, n, serial};
  t.all += static_cast<std::int64_t>(n);
  if (kind == Kind::permanent) t.permanent += static_cast<std::int64_t>(n);
}

// b must be a copy, not a reference into live: the erase would destroy it before its serial number
// is read.
void forget(std::uintptr_t p, const Block& b) {
  MemoryTable& t = memory_table;
  t.all -= static_cast<std::int64_t>(b.size);
  if (b.kind == Kind::permanent) t.permanent -= static_cast<std::int64_t>(b.size);
  t.live.erase(p);
  t.freed.add(p, b.serial);
}

bool over_budget(std::int64_t extra) {
  // Reaching the budget exactly counts as over: with 900 in use and a budget of 1000, 100 more are
  // refused.
  return memory_table.permanent + extra >= memory_budget();
}

// Resizes a live block; nullptr when the host cannot. The old block stays valid then.
void* resize(void* p, const Block& b, std::size_t n) {
  // Taken before realloc, after which p may no longer be used. forget must precede record, because
  // realloc may return the same address and the erase would then remove the new entry.
  std::uintptr_t old = key(p);
  void* q = std::realloc(p, n == 0 ? 1 : n);
  if (q == nullptr) return nullptr;
  forget(old, b);
  record(q, b.kind, n, b.serial);
  return q;
}

}  // namespace

void* Wmallocp(std::size_t n) {
  // A refusal by the budget is silent; a failure of the host gives a warning.
  if (n > kSmallBlock && over_budget(static_cast<std::int64_t>(n))) return nullptr;
  void* p = raw_alloc(n);
  if (p == nullptr) {
    warn("Wmallocp: No more memory !");
    return nullptr;
  }
  record(p, Kind::permanent, n, memory_table.next_serial++);
  return p;
}

void* Wreallocp(void* p, std::size_t n) {
  if (p == nullptr) return Wmallocp(n);
  MemoryTable& t = memory_table;
  // live is searched before freed, because a reused address can be in both. The code after this
  // test relies on fatal not returning, as it reads through the iterator.
  auto it = t.live.find(key(p));
  if (it == t.live.end()) {
    if (const auto freed = t.freed.serial_of(key(p)))
      fatal(format_text("Trying to reallocp previously freed memory #%d", *freed));
    fatal("Trying to reallocp not allocated or corrupted memory #-1");
  }
  Block b = it->second;
  if (b.kind != Kind::permanent)
    fatal(format_text("Trying to reallocp temporary allocated memory#%d", b.serial));
  // Only the growth is checked, so going from 4000 to 6000 bytes asks for 2000, and shrinking is
  // not refused. On nullptr the old block is still valid and still belongs to the caller.
  if (n > b.size && n > kSmallBlock && over_budget(static_cast<std::int64_t>(n - b.size))) return nullptr;
  void* q = resize(p, b, n);
  if (q == nullptr) {
    warn(format_text("Wreallocp: unable to increase size from %lld to %lld.",
                     static_cast<long long>(b.size), static_cast<long long>(n)));
  }
  return q;
}

void* Wmalloc(std::size_t n) {
  // Temporary blocks are not checked against the budget.
  void* p = raw_alloc(n);
  if (p == nullptr) {
    if (wmalloc_names_size())
      warn(format_text("Wmalloc(%lld) : No more memory !", static_cast<long long>(n)));
    else
      warn("Wmalloc: No more memory !");
    return nullptr;
  }
  record(p, Kind::temporary, n, memory_table.next_serial++);
  return p;
}

void* Wrealloc(void* p, std::size_t n) {
  if (p == nullptr) return Wmalloc(n);
  MemoryTable& t = memory_table;
  auto it = t.live.find(key(p));
  if (it == t.live.end()) {
    if (t.freed.contains(key(p))) fatal("Trying to realloc previously freed memory");
    fatal("Trying to realloc (tmp) not allocated or corrupted memory");
  }
  // Copied because resize erases the entry, and the size is still needed for the warning.
  Block b = it->second;
  if (b.kind != Kind::temporary) fatal("Trying to realloc (tmp) permanently allocated memory");
  void* q = resize(p, b, n);
  if (q == nullptr) {
    warn(format_text("Wrealloc: unable to increase size from %lld to %lld.",
                     static_cast<long long>(b.size), static_cast<long long>(n)));
  }
  return q;
}

int Wfree(void* p) {
  MemoryTable& t = memory_table;
  auto it = t.live.find(key(p));
  if (it == t.live.end()) {
    // Unlike with free, a null pointer is fatal here: it is never in the table.
    if (p != nullptr && t.freed.contains(key(p))) fatal("Trying to free previously freed memory");
    fatal("Trying to free not allocated or corrupted memory");
  }
  Block b = it->second;
  forget(key(p), b);
  std::free(p);
  return 0;
}

std::int64_t probe_memory() {
  std::vector<void*> held;
  std::int64_t total = 0;
  // Takes blocks of 4 MiB until malloc fails, then halves the size down to 1024 to fill the gaps.
  // 512 blocks of 4 MiB reach the cap of 2147483648 bytes and end the search. They are all held
  // until the end, as freeing one early would count its memory twice.
  for (std::size_t size = 4194304; size >= 1024 && total < kProbeCap; size /= 2) {
    while (total + static_cast<std::int64_t>(size) <= kProbeCap) {
      void* p = std::malloc(size);
      if (p == nullptr) break;
      held.push_back(p);
      total += static_cast<std::int64_t>(size);
    }
  }
  for (void* p : held) std::free(p);
  return total;
}

std::string memory_report() {
  // Probes anew at each call, so the last figure is what the host can give now, not what is left
  // of the budget.
  return format_text("data base memory : %lld/%lld, rest : %lld", static_cast<long long>(permanent_in_use()),
                     static_cast<long long>(all_in_use()), static_cast<long long>(probe_memory()));
}

std::int64_t permanent_in_use() { return memory_table.permanent; }
std::int64_t all_in_use() { return memory_table.all; }

std::int64_t memory_budget() {
  MemoryTable& t = memory_table;
  // Measured at first use and then kept. A probe that reaches the cap gives 1503238553 bytes.
  // Setting the budget to 0 makes the next call measure again.
  if (t.budget == 0) t.budget = static_cast<std::int64_t>(0.7 * static_cast<double>(probe_memory()));
  return t.budget;
}

void set_memory_budget(std::int64_t n) { memory_table.budget = n; }

std::size_t freed_blocks_remembered() { return memory_table.freed.size(); }

void reset_tracked_memory() {
  // Live blocks, their totals and the remembered frees stay, so blocks still in use can be freed
  // afterwards.
  memory_table.budget = 0;
  memory_table.next_serial = 0;
}

// Can be negative, since small permanent blocks are handed out without a check.
std::int64_t budget_left() { return memory_budget() - permanent_in_use(); }

}  // namespace sys
