/*
 * Checks the tracked allocator, with its permanent and temporary blocks, and the growable storage
 * whose growth is held to the same budget. Counters, budget and serial numbers belong to the whole
 * process and misuse ends it, so the cases that depend on them run in a child process and are
 * judged by its output, error text and exit status. The storage hands out offsets, which
 * dyn_pointer turns into addresses.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sys/dynamic_storage.h"
#include "sys/reports.h"
#include "sys/tracked_memory.h"
#include "tests/support/child_process.h"

namespace {

using testkit::run_in_child;

TEST(TrackedMemory, CountersAndReport) {
  auto r = run_in_child([] {
    void* p = sys::Wmallocp(100);
    void* t = sys::Wmalloc(50);
    std::string report = sys::memory_report();
    // Cut before the third figure, so that just the two counters are compared.
    std::printf("%s\n", report.substr(0, report.find(", rest")).c_str());
    t = sys::Wrealloc(t, 70);
    p = sys::Wreallocp(p, 10);
    // The permanent block shrank from 100 to 10 and the temporary one grew from 50 to 70.
    // Permanent bytes count in both totals, hence 10 and 10 + 70 = 80.
    std::printf("%lld %lld\n", (long long)sys::permanent_in_use(), (long long)sys::all_in_use());
    sys::Wfree(p);
    sys::Wfree(t);
    std::printf("%lld %lld\n", (long long)sys::permanent_in_use(), (long long)sys::all_in_use());
  });
  EXPECT_EQ(r.out, "data base memory : 100/150\n10 80\n0 0\n");
  EXPECT_EQ(r.err, "");
}

TEST(TrackedMemory, BudgetRefusesOnlyLargePermanentBlocks) {
  auto r = run_in_child([] {
    sys::set_memory_budget(10000);
    void* a = sys::Wmallocp(9500);
    std::printf("%d", a != nullptr);
    // 9500 + 2000 would pass the budget of 10000, so this is refused and adds nothing to the
    // count.
    std::printf("%d", sys::Wmallocp(2000) != nullptr);
    // 9500 + 1000 passes the budget as well, but a block this small is still granted, which leaves
    // the balance at -500.
    std::printf("%d", sys::Wmallocp(1000) != nullptr);
    std::printf("%d", sys::Wmalloc(50000) != nullptr);            // temporary blocks are not budgeted
    std::printf("%d", sys::Wreallocp(a, 20000) != nullptr);       // growth past the budget
    // The refused growth must leave the old size of a in the count: 9500 + 1000 = 10500 in use.
    std::printf("%d\n", sys::budget_left() == 10000 - 10500);
  });
  EXPECT_EQ(r.out, "101101\n");
  EXPECT_EQ(r.err, "");
}

TEST(TrackedMemory, MisuseIsFatal) {
  struct Case {
    const char* what;
    std::function<void()> fn;
    const char* err;
  };
  // Static, so that the lambdas can name it without a capture; its address did not come from the
  // allocator.
  static int foreign_storage = 0;
  const Case cases[] = {
      {"double free", [] { void* p = sys::Wmalloc(8); sys::Wfree(p); sys::Wfree(p); },
       "Trying to free previously freed memory\n"},
      {"foreign free", [] { sys::Wfree(&foreign_storage); }, "Trying to free not allocated or corrupted memory\n"},
      {"realloc permanent", [] { sys::Wrealloc(sys::Wmallocp(8), 16); },
       "Trying to realloc (tmp) permanently allocated memory\n"},
      {"realloc freed", [] { void* p = sys::Wmalloc(8); sys::Wfree(p); sys::Wrealloc(p, 4); },
       "Trying to realloc previously freed memory\n"},
      {"realloc foreign", [] { sys::Wrealloc(&foreign_storage, 4); },
       "Trying to realloc (tmp) not allocated or corrupted memory\n"},
      {"reallocp temporary",
       [] {
         sys::reset_tracked_memory();  // serial numbers from 0, whatever ran before in this process
         // Takes serial number 0, so the temporary block on the next line is the #1 of the
         // expected message.
         sys::Wmallocp(1);
         sys::Wreallocp(sys::Wmalloc(8), 16);
       },
       "Trying to reallocp temporary allocated memory#1\n"},
      {"reallocp freed",
       [] {
         sys::reset_tracked_memory();
         void* p = sys::Wmallocp(8);
         sys::Wfree(p);
         sys::Wreallocp(p, 4);
       },
       "Trying to reallocp previously freed memory #0\n"},
  };
  for (const Case& c : cases) {
    auto r = run_in_child(c.fn);
    EXPECT_EQ(r.status, 255) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
  }
}

TEST(TrackedMemory, FreedBlocksAreRememberedWithinABound) {
  // 100,000 blocks live at once, so that each has an address of its own, then all freed, then
  // one of them freed again: the latest, the oldest still remembered, one older still (no
  // longer known as freed, but still a fatal misuse).
  const struct {
    // Counts back from the block freed last: 1 is the latest, and kFreedBlocksRemembered is the
    // oldest one still in the record.
    std::size_t from_the_end;
    const char* message;
  } cases[] = {
      {1, "Trying to free previously freed memory\n"},
      {sys::kFreedBlocksRemembered, "Trying to free previously freed memory\n"},
      {sys::kFreedBlocksRemembered + 1, "Trying to free not allocated or corrupted memory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from_the_end);
    auto r = run_in_child([&] {
      std::vector<void*> blocks(100000);
      for (void*& p : blocks) p = sys::Wmalloc(16);
      for (void* p : blocks) sys::Wfree(p);
      std::printf("%d\n", sys::freed_blocks_remembered() <= sys::kFreedBlocksRemembered);
      // The next call ends the process, so the line is pushed out first rather than left to depend
      // on how the fatal exit treats buffered output.
      std::fflush(stdout);
      // The blocks were freed in index order, so with 1 this is blocks[99999]. The subtraction
      // needs kFreedBlocksRemembered to stay below 100000, or the index would wrap around.
      sys::Wfree(blocks[blocks.size() - c.from_the_end]);
    });
    EXPECT_EQ(r.out, "1\n");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, c.message);
  }
}

TEST(TrackedMemory, ProbeIsBounded) {
  std::int64_t probe = sys::probe_memory();
  EXPECT_GT(probe, 0);
  // The limit is 2 GiB, written in 64 bits because 2 << 30 does not fit a 32-bit int.
  EXPECT_LE(probe, std::int64_t{2} << 30);
}

// Capacity grows in steps of 8 and each reserved piece starts at a multiple of 4. After 5 bytes
// the next piece starts at 8 and ends at 13; 17 more start at 16 and end at 33, which needs a
// capacity of 40.
TEST(DynamicStorage, GrowthAndOffsets) {
  sys::DynStorage* h = sys::dyn_create(8);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(sys::dyn_reserve(h, 5), 0);
  EXPECT_EQ(sys::dyn_capacity(h), 8);
  EXPECT_EQ(sys::dyn_reserve(h, 5), 8);
  EXPECT_EQ(sys::dyn_capacity(h), 16);
  EXPECT_EQ(sys::dyn_reserve(h, 17), 16);  // several increments at once
  EXPECT_EQ(sys::dyn_capacity(h), 40);
  int s = sys::dyn_add_string(h, "hello");
  // 33 is rounded up to 36. The string takes 6 bytes with its terminator, so the used part now
  // ends at 42.
  EXPECT_EQ(s, 36);
  EXPECT_STREQ(static_cast<char*>(sys::dyn_pointer(h, s)), "hello");
  sys::dyn_shrink(h);
  // Shrinking drops the spare room but keeps the end on a multiple of 4: 42 becomes 44. Growth
  // then goes on from there in steps of 8, hence 52 below.
  EXPECT_EQ(sys::dyn_capacity(h), 44);
  EXPECT_EQ(sys::dyn_reserve(h, 1), 44);
  EXPECT_EQ(sys::dyn_capacity(h), 52);
  EXPECT_EQ(sys::dyn_reserve(h, -1), -1);
  sys::dyn_free(h);
  EXPECT_EQ(sys::dyn_create(0), nullptr);
  EXPECT_EQ(sys::dyn_create(-4), nullptr);
}

TEST(DynamicStorage, PointerWarnings) {
  auto r = run_in_child([] {
    sys::DynStorage* h = sys::dyn_create(8);
    sys::dyn_reserve(h, 4);
    std::printf("%d", sys::dyn_pointer(h, -1) == nullptr);
    // Offset 4 is inside the capacity of 8 but past the 4 reserved bytes; the limit is what was
    // reserved, not what was allocated.
    std::printf("%d", sys::dyn_pointer(h, 4) == nullptr);
    std::printf("%d\n", sys::dyn_pointer(h, 3) != nullptr);
    sys::dyn_free(h);
  });
  EXPECT_EQ(r.out, "111\n");
  // Two of the three calls give null, yet the warning appears once.
  EXPECT_EQ(r.err, "Dynamic storage: trying to access unallocated memory\n\n");
}

TEST(DynamicStorage, GrowthFailureWarns) {
  auto r = run_in_child([] {
    sys::set_memory_budget(5000);
    sys::DynStorage* h = sys::dyn_create(2048);
    // 6000 bytes need three steps of 2048. Growth goes one step at a time: 4096 still fits the
    // budget of 5000, 6144 does not, and these are the two sizes in the warning.
    std::printf("%d\n", sys::dyn_reserve(h, 6000));
  });
  EXPECT_EQ(r.out, "-1\n");
  EXPECT_EQ(r.err, "Dynamic storage: no more memory, could not expand from 4096 to 6144 bytes\n\n");
}

}  // namespace
