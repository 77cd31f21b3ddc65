/*
 * Checks the entity store, a fixed run of words cut into blocks that are chained by address in
 * both directions. Tests allocate, link and free blocks, then compare the whole chain as text, so
 * a wrong split or join shows up even if the returned address is right. Entities refer to each
 * other by offsets relative to their own block, which freeing follows to release the parts as
 * well. Bad addresses, types and requests are checked by the report they stop with.
 */
#include "bandraster/entity_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bandraster/tests/band_test_support.h"
#include "platform/unit_io.h"
#include "tests/support/child_process.h"

namespace {

using bandraster::StoreBlock;
using bandtest::BandTest;

class EntityStore : public BandTest {};

// Writes each block as address, f or u for free or used, previous address and next address.
// "1u<0>10 " is a used block at 1 with nothing before it and the next one at 10. The chain ends
// with a used block at 5000 whose next is 0.
std::string layout() {
  std::string s;
  for (const StoreBlock& b : bandraster::store_blocks())
    s += std::to_string(b.address) + (b.free ? "f" : "u") + "<" + std::to_string(b.previous) + ">" +
         std::to_string(b.next) + " ";
  return s;
}

TEST_F(EntityStore, FirstFitSplitsOnlyWhenFourWordsOrMoreAreLeft) {
  // A block takes one word more than was asked for, so 8 words at 1 put the next block at 10, and
  // 10 words there put the following one at 21.
  EXPECT_EQ(bandraster::store_alloc(8), 1);
  EXPECT_EQ(layout(), "1u<0>10 10f<1>5000 5000u<10>0 ");
  EXPECT_EQ(bandraster::store_alloc(10), 10);
  // A hole of 8 words at 1: a request leaving 3 spare words takes it whole, one leaving 4
  // splits it.
  struct Case {
    // With size 4 the new block ends before 6, and the words from 6 to 9 become a free block of
    // their own: one for its head and 3 to use.
    int size;
    std::string after;
  } cases[] = {{5, "1u<0>10 10u<1>21 21f<10>5000 5000u<21>0 "},
               {4, "1u<0>6 6f<1>10 10u<6>21 21f<10>5000 5000u<21>0 "}};
  for (const Case& c : cases) {
    bandraster::store_free(1);
    EXPECT_EQ(layout(), "1f<0>10 10u<1>21 21f<10>5000 5000u<21>0 ");
    EXPECT_EQ(bandraster::store_alloc(c.size), 1) << c.size;
    EXPECT_EQ(layout(), c.after) << c.size;
  }
  // A request of 9 no longer fits below 10 and goes to the free block at 21.
  EXPECT_EQ(bandraster::store_alloc(9), 21);
}

TEST_F(EntityStore, FreeingNeighboursInEitherOrderLeavesOneFreeBlock) {
  for (bool lower_first : {true, false}) {
    SCOPED_TRACE(lower_first);
    bandraster::reset_entity_store();
    // The blocks start at 1, 10 and 20 and the free rest at 34. The third stays in use at first,
    // so that the joining of the first two can be seen by itself.
    const int a = bandraster::store_alloc(8), b = bandraster::store_alloc(9), c = bandraster::store_alloc(13);
    bandraster::store_free(lower_first ? a : b);
    bandraster::store_free(lower_first ? b : a);
    EXPECT_EQ(c, 20);
    EXPECT_EQ(layout(), "1f<0>20 20u<1>34 34f<20>5000 5000u<34>0 ");
    // This block has a free neighbour on each side, and all three must become one.
    bandraster::store_free(c);
    EXPECT_EQ(layout(), "1f<0>5000 5000u<1>0 ");
  }
}

TEST_F(EntityStore, AFullStoreGivesAddressZeroAndStopsAlltyp) {
  int blocks = 0;
  while (bandraster::store_alloc(40) != 0) ++blocks;
  // Each request takes 41 of the 4999 words below the end block, so 121 fit and 38 words are left
  // over.
  EXPECT_EQ(blocks, 4999 / 41);
  // What is left is too small for 40 words but an arc still fits.
  EXPECT_NE(bandraster::alltyp(bandraster::kTypeArc), 0);
  // Uses up the remaining gaps word by word. Without it the room beside the arc could still take
  // the 13 words of a transform and alltyp would not stop.
  while (bandraster::store_alloc(1) != 0) {
  }
  EXPECT_EQ(stop_of([] { bandraster::alltyp(bandraster::kTypeTransform); }),
            "alltyp : Not enough memory for type 40 (13)");
}

TEST_F(EntityStore, FreeingAnEntityFreesWhatItRefersTo) {
  // An arc and its transform.
  const int arc = bandraster::alltyp(bandraster::kTypeArc);
  const int m = bandraster::alltyp(bandraster::kTypeTransform);
  // The link has to be relative to the arc; libblc finds the transform through it and frees both.
  bandraster::set_store_word(arc + 8, static_cast<float>(m - arc));
  bandraster::libblc(arc);
  EXPECT_EQ(layout(), "1f<0>5000 5000u<1>0 ");
  bandraster::libblc(arc);  // already free: nothing happens

  // A composite of a segment and a curve held outside the store.
  const int comp = bandraster::store_alloc(bandraster::composite_size(2));
  bandraster::set_store_word(comp + 1, 15);
  bandraster::set_store_word(comp + 4, 2);
  const int seg = bandraster::alltyp(bandraster::kTypeSegment);
  bandraster::set_store_word(comp + 5, static_cast<float>(seg - comp));
  // A negative link means a curve without a block, so libblc has nothing to free for this part.
  bandraster::set_store_word(comp + 8, -6);
  bandraster::libblc(comp);
  EXPECT_EQ(layout(), "1f<0>5000 5000u<1>0 ");
}

TEST_F(EntityStore, FatalReportsOfBadBlocks) {
  const int comp = bandraster::store_alloc(bandraster::composite_size(1));
  bandraster::set_store_word(comp + 1, 15);
  bandraster::set_store_word(comp + 4, 1);
  const int inner = bandraster::store_alloc(bandraster::composite_size(1));
  bandraster::set_store_word(inner + 1, 15);
  bandraster::set_store_word(comp + 5, static_cast<float>(inner - comp));
  EXPECT_EQ(stop_of([&] { bandraster::libblc(comp); }), "lbccmp : Composite curve @1 in a composite curve @1");

  const int odd = bandraster::store_alloc(5);
  bandraster::set_store_word(odd + 1, 3);
  EXPECT_EQ(stop_of([&] { bandraster::libblc(odd); }), "libblc : type 3 unknown @" + std::to_string(odd));
  // The same block of type 3 is now reached as a part of the composite, and the report comes from
  // lbcsmp instead of libblc.
  bandraster::set_store_word(comp + 5, static_cast<float>(odd - comp));
  EXPECT_EQ(stop_of([&] { bandraster::libblc(comp); }), "lbcsmp : Unknown simple curve type: 3");

  EXPECT_EQ(stop_of([] { bandraster::btbtyp(0); }), "btbtyp : Invalid address: 0");
  EXPECT_EQ(stop_of([] { bandraster::btbtyp(6000); }), "btbtyp : Invalid address: 6000");
  EXPECT_EQ(stop_of([&] { bandraster::chktpb(odd, 40); }), "chktpb : Bloc type 3 <> 40");
  // An address inside a block is no block.
  EXPECT_EQ(stop_of([&] { bandraster::store_free(odd + 2); }),
            "store_free : Invalid address: " + std::to_string(odd + 2));
}

TEST_F(EntityStore, JoiningBlocksThatAreNoNeighboursStops) {
  auto r = bandtest::in_child([] {
    bandraster::store_alloc(8);
    // The block at 1 is followed by the free one at 10, so 1 and 5000 are not next to each other
    // in the chain.
    bandraster::catblc(1, 5000);
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, " CATBLC - blocs 1 5000 non-contiguous\nStop - Program terminated.\n");
}

TEST_F(EntityStore, BlocksWrittenAndReadBack) {
  const std::string file = (box.tmp() / "blocks.txt").string();
  const int arc = bandraster::alltyp(bandraster::kTypeArc);
  for (int i = 2; i <= 8; ++i) bandraster::set_store_word(arc + i, 0.5f * static_cast<float>(i));
  const int comp = bandraster::store_alloc(bandraster::composite_size(2));
  // All ten words are filled first and the type and part count put over them afterwards, which is
  // why the text below has 15 and 2 in places 1 and 4. The links are mere numbers here, as writing
  // and reading do not follow them.
  for (int i = 1; i <= 10; ++i) bandraster::set_store_word(comp + i, static_cast<float>(i));
  bandraster::set_store_word(comp + 1, 15);
  bandraster::set_store_word(comp + 4, 2);
  ASSERT_EQ(platform::open_unit(20, file), 0);
  bandraster::write_block(20, arc);
  bandraster::write_block(20, comp);
  platform::close_unit(20);
  EXPECT_EQ(box.read(file), " 14\r\n 14.0 1.0 1.5 2.0 2.5 3.0 3.5 4.0\r\n 15\r\n 15.0 2.0 3.0 2.0 5.0 6.0 7.0 8.0 9.0 10.0\r\n");

  ASSERT_EQ(platform::open_unit(20, file), 0);
  int type = 0;
  for (int expected : {bandraster::kTypeArc, bandraster::kTypeComposite}) {
    // write_block puts the type on a line of its own ahead of the words. The caller reads that
    // line, and libloc then starts at the words and compares their type with the expected one.
    ASSERT_EQ(platform::read_list(20, {type}), 0);
    int a = 0;
    bandraster::libloc(20, a, expected);
    const int original = expected == bandraster::kTypeArc ? arc : comp;
    for (int i = 1; i <= (expected == 14 ? 8 : 10); ++i)
      EXPECT_EQ(bandraster::store_word(a + i), bandraster::store_word(original + i)) << expected << " " << i;
  }
  platform::rewind_unit(20);
  ASSERT_EQ(platform::read_list(20, {type}), 0);
  int a = 0;
  EXPECT_EQ(stop_of([&] { bandraster::libloc(20, a, 27); }), "libloc : Expected type 27, read 14");
}

TEST_F(EntityStore, DumpInBothForms) {
  // A name starting with * lists the block heads only; other names add the words of used blocks
  // and lines of stars. The * behind a head marks a block in use, so with 2 words at 1 the free
  // rest at 4 has none.
  auto r = bandtest::in_child([] {
    const int a = bandraster::store_alloc(2);
    bandraster::set_store_word(a + 1, 14);
    bandraster::set_store_word(a + 2, -1.5f);
    bandraster::store_dump("* dbx");
    bandraster::store_dump("dbx");
  });
  const std::string stars = "************\n";
  EXPECT_EQ(r.out, " Pile * dbx :\n   1 :     0     4*\n   4 :     1  5000 \n5000 :     4     0*\n Fin de pile\n"
                   " Pile dbx :\n" +
                       stars + "   1 :     0     4*\n   2 :     14.00\n   3 :     -1.50\n" + stars +
                       "   4 :     1  5000 \n" + stars + "5000 :     4     0*\n Fin de pile\n");
}

}  // namespace
