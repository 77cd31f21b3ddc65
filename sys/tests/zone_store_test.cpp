/*
 * Checks the numbered records kept in zone.inf and in the toolpath files outilN.inf, through
 * direct file calls and through a memory table that is written back when it ends. The argument n
 * carries data both ways: on entry it selects a record or a mode, on return it holds the record
 * number or a status code, which is why the tests set it again before nearly each call. Many tests
 * compare the whole file with an image built byte by byte, so a change of layout shows up at once.
 * The toolpath fixture extends the zone fixture and ends its own table and hold first.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "sys/record_files.h"
#include "sys/status_codes.h"
#include "sys/toolpath_info.h"
#include "sys/zone_store.h"
#include "tests/support/child_process.h"
#include "tests/support/record_image.h"
#include "tests/support/zone_sandbox.h"

namespace {

using testkit::header_bytes;
using testkit::keyed_real_body;
using testkit::keyed_text_body;
using testkit::le32;
using testkit::lef;
using testkit::sequential_record;

// prev is the body length of the record before this one: 0 for the first record, 23 after a record
// with one real, 100 after a text record.
std::string text_record(int prev, const std::string& key, const std::string& text,
                        char status = ' ') {
  return sequential_record(keyed_text_body(key, text, status), prev);
}

class ZoneStore : public ::testing::Test {
 protected:
  testkit::ZoneSandbox box;
  void SetUp() override { box.apply_env_here(); }
  // The memory table ends first because its end may still write to the file; then the hold is
  // released, and last the remaining files are closed. The statuses are ignored, as a test may
  // have left nothing to end.
  void TearDown() override {
    int st = 0;
    if (sys::memzone_active()) sys::memzone_end(st);
    sys::zrels(st);
    sys::fb_close_all();
  }
  std::string zone_inf() { return box.read(box.zone() / "zone.inf"); }
  bool has(const char* f) { return box.exists(box.zone() / f); }
};

TEST_F(ZoneStore, GetOnAnEmptyZoneLeavesNothing) {
  int n = 0;
  // A numeric output keeps its old value when nothing is found, whereas the text buffer further
  // down is blanked. The 7.0 makes an unwanted write visible.
  float ec = 7.0f;
  sys::zgetec(n, ec);
  EXPECT_EQ(n, sys::kNotFound);
  EXPECT_EQ(ec, 7.0f);
  char buf[8];
  n = 0;
  sys::zget(n, 31, buf);
  EXPECT_EQ(n, sys::kNotFound);
  EXPECT_EQ(std::string(buf, 8), std::string(8, ' '));
  EXPECT_FALSE(has("zone.inf"));
  EXPECT_FALSE(has("zone.lck"));
}

TEST_F(ZoneStore, FirstNumericAndTextEntries) {
  int n = 0;
  sys::zputec(n, 0.5f);
  EXPECT_EQ(n, 1);
  n = 0;
  sys::zput_c(n, 31, "abc");
  EXPECT_EQ(n, 2);
  // The EC record takes 27 bytes in the file, so the second record starts at 160 + 27 = 187, the
  // value expected in the header as last. Its body is 23 bytes long, which is the prev of the text
  // record.
  const std::string ec = sequential_record(keyed_real_body("EC", 0.5f), 0);
  EXPECT_EQ(zone_inf(),
            header_bytes({.last = 160 + 27, .count = 2}) + ec + text_record(23, "31", "abc"));
  EXPECT_FALSE(has("zone.lck"));

  float v = 0;
  n = 0;
  sys::zgetec(n, v);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(v, 0.5f);
  char buf[6];
  n = 0;
  sys::zget(n, 131, buf);  // 131 addresses entry 31 too
  EXPECT_EQ(n, 2);
  EXPECT_EQ(std::string(buf, 6), "abc   ");
  char small[3];
  n = 0;
  EXPECT_EQ(sys::zget_c(n, 113, small, 3), 3);  // the entry addressed last: its length,
  EXPECT_STREQ(small, "ab");                      // the text cut to the buffer
  char two[2];
  n = 0;
  sys::zget(n, 31, two);
  EXPECT_EQ(std::string(two, 2), "ab");
  std::int32_t cn = 0;
  // A buffer of 3 bytes cannot take a 4-byte number. Unlike a text, a number is not cut: the call
  // returns length 0 and sets n to kTooLong.
  n = 0;
  EXPECT_EQ(sys::zget_c(n, 106, &cn, 3), 0);
  EXPECT_EQ(n, sys::kTooLong);
}

TEST_F(ZoneStore, TextSlotsAndTheirLimits) {
  int n = 0;
  sys::zputpj_c(n, std::string(50, 'a').c_str());
  ASSERT_EQ(n, 1);
  struct Case {
    // Record 1 was made for 50 characters, but its slot takes up to 79 on a rewrite. From 80 to
    // 239 the text is too long for this record only; 240 is refused for a new record as well.
    int length;
    int result;
  } cases[] = {{79, 1}, {80, sys::kTooLong}, {239, sys::kTooLong}, {240, sys::kNameTooLong}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    n = 1;
    sys::zputpj_c(n, std::string(c.length, 'b').c_str());
    EXPECT_EQ(n, c.result);
  }
  n = 0;
  sys::zputpj(n, std::string(239, 'c'));
  EXPECT_EQ(n, 2);
  n = 0;
  sys::zputpj(n, std::string(240, 'c'));  // a declared length of 240
  EXPECT_EQ(n, sys::kNameTooLong);
  char buf[300];
  // A get searches after record n: with 1 it finds record 2, and with 0 it starts at the first
  // record.
  n = 1;
  sys::zgetpj_c(n, buf, sizeof buf);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(std::string(buf), std::string(239, 'c'));
  n = 0;
  sys::zgetpj_c(n, buf, sizeof buf);
  EXPECT_EQ(std::string(buf), std::string(79, 'b'));
  n = 0;
  sys::zputpj(n, "kept  ");  // fixed-field: trailing blanks are part of the value
  char pj[10];
  n = 2;
  sys::zgetpj(n, pj);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(std::string(pj, 10), "kept      ");
  n = 2;
  sys::zgetpj_c(n, buf, sizeof buf);
  EXPECT_STREQ(buf, "kept  ");
}

TEST_F(ZoneStore, RewriteInPlaceKeepsTheFileLength) {
  int n = 0;
  sys::zput_c(n, 10, "first");
  n = 0;
  sys::zput_c(n, 11, "second");
  const std::string before = zone_inf();
  n = 1;
  sys::zput_c(n, 12, std::string(80 - 1, 'z').c_str());  // whatever key record 1 held
  EXPECT_EQ(n, 1);
  const std::string after = zone_inf();
  ASSERT_EQ(after.size(), before.size());
  // Record 2 starts at 264, which is the 160-byte header plus the 104 bytes of the first text
  // record.
  EXPECT_EQ(after.substr(264), before.substr(264));  // record 2 untouched
  char buf[100];
  n = 0;
  sys::zget_c(n, 12, buf, sizeof buf);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(std::string(buf), std::string(79, 'z'));
}

TEST_F(ZoneStore, DeletedRecordIsReused) {
  int n = 0;
  sys::zputcn(n, 1);
  n = 0;
  sys::zputcn(n, 2);
  n = 0;
  sys::zput_c(n, 5, "text");
  n = 1;
  sys::zdelcn(n);
  EXPECT_EQ(n, 1);
  std::int32_t v = 0;
  n = 0;
  sys::zgetcn(n, v);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(v, 2);
  // With -1 a put first looks for a deleted record of the same layout and appends when there is
  // none. With 0, as in the puts before, it appends.
  n = -1;
  sys::zputcn(n, 3);
  EXPECT_EQ(n, 1);  // the deleted record, not a new one
  // Offset 16 lies in the header, not in a record. The 3 there is the record count, which would be
  // 4 had the put appended.
  EXPECT_EQ(zone_inf().substr(16, 4), le32(3));
  n = -1;
  sys::zputtb(n, 4);  // same layout, no deleted record left: appended
  EXPECT_EQ(n, 4);
  n = 4;
  sys::zdelcn(n);
  EXPECT_EQ(n, sys::kMismatch);  // record 4 is live and of another key
  n = 3;
  sys::zdelcn(n);
  EXPECT_EQ(n, sys::kBadFormat);  // record 3 has another layout
  // A delete with n of 0 removes all the records of its key: records 1 and 2 both go, while record
  // 4 of the other key is still found below.
  n = 0;
  sys::zdelcn(n);
  EXPECT_EQ(n, 0);
  n = 0;
  sys::zgetcn(n, v);
  EXPECT_EQ(n, sys::kNotFound);
  int size = 0;
  // The size is the room of the record's data, not the length of the text: "text" has 4
  // characters, yet 81 is reported.
  n = 3;
  sys::zsize(n, size);
  EXPECT_EQ(size, 81);
  n = 0;
  sys::zfind(n, 107);
  EXPECT_EQ(n, 4);
}

TEST_F(ZoneStore, DeleteFromAnEmptyZone) {
  // A delete needs an existing file. Without one it reports a read error and does not create the
  // file.
  int n = 0;
  sys::zdelcn(n);
  EXPECT_EQ(n, sys::kReadError);
  EXPECT_FALSE(has("zone.inf"));
  n = 0;
  sys::zput_c(n, 1, "x");
  n = 0;
  // The code -1 deletes the file as a whole instead of the records of one key.
  sys::zdel(n, -1);
  EXPECT_EQ(n, 0);
  EXPECT_FALSE(has("zone.inf"));
}

TEST_F(ZoneStore, CorruptFileIsNeitherReplacedNorWritten) {
  // The 200 bytes are more than the 160 of a header, so the header can be read in full and is
  // refused for its content. The 100 bytes written later are too few for one, which gives a read
  // error instead.
  const std::string junk(200, 'j');
  box.write(box.zone() / "zone.inf", junk);
  int n = 0;
  sys::zputcn(n, 1);
  EXPECT_EQ(n, sys::kBadMagic);
  n = 0;
  std::int32_t v = 0;
  sys::zgetcn(n, v);
  EXPECT_EQ(n, sys::kBadMagic);
  EXPECT_EQ(zone_inf(), junk);
  box.write(box.zone() / "zone.inf", header_bytes({.last = 160}).substr(0, 100));
  n = 0;
  sys::zputcn(n, 1);
  EXPECT_EQ(n, sys::kReadError);
  EXPECT_EQ(zone_inf(), header_bytes({.last = 160}).substr(0, 100));
}

TEST_F(ZoneStore, DamagedFileRefusesPutsAndStaysAsItWas) {
  // Record 1 entry 31 "abc", record 2 EC 0.5. The header flag bytes are cleared in some
  // images, as another program may leave them: a refused operation must not write them.
  const std::string records = text_record(0, "31", "abc") +
                              sequential_record(keyed_real_body("EC", 0.5f), 100);
  // The chain is consistent: last points at record 2, at 160 + 104 = 264, and count is 2. Each
  // image below is this one with its tail cut, its count raised or its flag bytes cleared.
  const std::string whole = header_bytes({.last = 160 + 104, .count = 2}) + records;
  auto unflagged = [](std::string s) {
    s[152] = s[153] = '\0';
    return s;
  };
  // The first two cases lose the last byte of record 2. Even the rewrite of record 1, which is
  // itself complete, is refused, so the whole chain is checked before a write. The last two cases
  // have an intact chain and fail on the request itself.
  struct Case {
    const char* what;
    std::string content;
    std::function<int()> call;
    int status;
  } cases[] = {
      {"cut by one byte: append", whole.substr(0, whole.size() - 1),
       [] { int n = 0; sys::zputcn(n, 1); return n; }, sys::kReadError},
      {"cut by one byte: rewrite", unflagged(whole.substr(0, whole.size() - 1)),
       [] { int n = 1; sys::zput_c(n, 31, "x"); return n; }, sys::kReadError},
      {"count beyond the chain", unflagged(header_bytes({.last = 160 + 104, .count = 3}) + records),
       [] { int n = 0; sys::zputcn(n, 1); return n; }, sys::kReadError},
      {"text too long for its record", unflagged(whole),
       [] { int n = 1; sys::zput_c(n, 31, std::string(80, 'y').c_str()); return n; }, sys::kTooLong},
      {"delete of another layout", unflagged(whole),
       [] { int n = 1; sys::zdelcn(n); return n; }, sys::kBadFormat},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    box.write(box.zone() / "zone.inf", c.content);
    EXPECT_EQ(c.call(), c.status);
    // A refusal must leave the bytes alone and also give up the lock and the open file; otherwise
    // the next case would start from a state of this one.
    EXPECT_EQ(zone_inf(), c.content);
    EXPECT_FALSE(has("zone.lck"));
    EXPECT_EQ(sys::fb_open_count(), 0);
    // What is whole still reads.
    char buf[8];
    // Record 1 lies before the damage in each of the images, so this get has to succeed whichever
    // case ran.
    int n = 0;
    EXPECT_EQ(sys::zget_c(n, 31, buf, sizeof buf), 3);
    EXPECT_EQ(n, 1);
    EXPECT_STREQ(buf, "abc");
  }
}

TEST_F(ZoneStore, ZoneDirectoryWithBlanks) {
  box.write(box.root() / "my zone" / "keep", "");
  // Only the trailing blanks are dropped from the directory; the one inside "my zone" belongs to
  // the name. The file "keep" is there to make the directory exist.
  sys::set_zone_dir((box.root() / "my zone").string() + "  ");
  int n = 0;
  sys::zputcn(n, 9);
  EXPECT_EQ(n, 1);
  EXPECT_TRUE(box.exists(box.root() / "my zone" / "zone.inf"));
  // The directory set here outlives the sandbox, so it is taken back for the tests that follow.
  sys::reset_zone_dir();
}

TEST_F(ZoneStore, WithoutKvnzoneTheCurrentDirectory) {
  const std::string dir = box.zone().string();
  // Changing the working directory and the environment would affect the tests that follow, so this
  // runs in a child. The path is taken beforehand, and the child moves into the sandbox zone so
  // that its files can be checked from here.
  auto r = testkit::run_in_child([&] {
    ::unsetenv("KVNZONE");
    ::unsetenv("KVNHOME");  // and no environment files to look in
    if (::chdir(dir.c_str()) != 0) std::abort();
    int n = 0;
    sys::zputcn(n, 3);
    int m = 0;
    sys::jputco(4, m, 1, 2);
    std::printf("%s %d %d", sys::zone_dir().c_str(), n, m);
  });
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, ". 1 1");
  EXPECT_TRUE(has("zone.inf"));
  EXPECT_TRUE(has("outil4.inf"));
}

TEST_F(ZoneStore, HoldKeepsTheFileOpen) {
  int st = 0;
  EXPECT_EQ(sys::zhold_c(st), 1);
  int n = 0;
  sys::zputcn(n, 5);
  // Without the hold the count would be 0 after the put, as each call closes the file again.
  EXPECT_EQ(sys::fb_open_count(), 1);
  n = 0;
  std::int32_t v = 0;
  sys::zgetcn(n, v);
  EXPECT_EQ(v, 5);
  sys::zrels(st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(sys::fb_open_count(), 0);
  EXPECT_EQ(zone_inf().size(), 160u + 27u);
}

TEST_F(ZoneStore, HoldEndedAtExit) {
  // The child leaves without zrels, so only the exit handlers can close the file and remove the
  // lock.
  auto r = testkit::run_in_child([] {
    int st = 0;
    sys::zhold(st);
    int n = 0;
    sys::zputcn(n, 5);
  });
  EXPECT_EQ(r.status, 0);
  // The store's handler closes it before the record files' own: not marked as left open.
  EXPECT_EQ(zone_inf().substr(0, 160), header_bytes({.last = 160, .count = 1}));
  EXPECT_FALSE(has("zone.lck"));
}

// ---- memory mode ----

TEST_F(ZoneStore, MemoryModePutIsWrittenBackAtTheEnd) {
  int n = 0;
  sys::zputec(n, 2.0f);
  int st = 0;
  ASSERT_EQ(sys::memzone_begin(st), 0);
  n = 0;
  // The table continues the numbering of the file: record 1 was read from it, so the new entry is
  // 2. The get that follows still finds record 1 while the table is active.
  EXPECT_EQ(sys::memzone_put(n, 31, "abc", 3), 2);
  float ec = 0;
  n = 0;
  sys::zgetec(n, ec);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(ec, 2.0f);
  sys::memzone_end(st);
  EXPECT_EQ(st, 0);
  const std::string ecr = sequential_record(keyed_real_body("EC", 2.0f), 0);
  EXPECT_EQ(zone_inf(),
            header_bytes({.last = 160 + 27, .count = 2}) + ecr + text_record(23, "31", "abc"));
  EXPECT_FALSE(has("zone.lck"));
}

TEST_F(ZoneStore, MemoryModeDeleteOfTheZone) {
  int n = 0;
  sys::zput_c(n, 1, "x");
  int st = 0;
  sys::memzone_begin(st);
  n = 0;
  sys::zdel(n, -1);
  sys::memzone_end(st);
  EXPECT_EQ(st, 0);
  EXPECT_FALSE(has("zone.inf"));
}

TEST_F(ZoneStore, MemoryModeEmptiedThenRefilled) {
  int n = 0;
  sys::zput_c(n, 1, "one");
  n = 0;
  sys::zput_c(n, 2, "two");
  int st = 0;
  sys::memzone_begin(st);
  n = 1;
  sys::memzone_delete(n, 1);
  n = 2;
  sys::memzone_delete(n, 2);
  // With n of 0 the put does not reuse the two deleted records and takes number 3. That number
  // lasts only as long as the table: in the file written anew the entry is record 1.
  n = 0;
  sys::memzone_put(n, 3, "three", 5);
  EXPECT_EQ(n, 3);
  sys::memzone_end(st);
  EXPECT_EQ(st, 0);
  // The file was deleted and written anew with what the table still held.
  EXPECT_EQ(zone_inf(), header_bytes({.last = 160, .count = 1}) + text_record(0, "03", "three"));
}

TEST_F(ZoneStore, MemoryModeLimits) {
  int n = 0;
  sys::zput_c(n, 7, std::string(30, 't').c_str());
  n = 0;
  sys::zput_c(n, 8, "short");
  n = 0;
  sys::zput_c(n, 9, "x");
  int st = 0;
  sys::memzone_begin(st);
  char buf[10];
  // The call prints its message, so it runs in a child whose output can be read. In memory mode a
  // text of 30 characters is refused for a buffer of 10, whereas the file call cuts it.
  auto r = testkit::run_in_child([&] {
    int m = 0;
    sys::memzone_get_c(m, 7, buf, 10);
    std::printf("[%d]", m);
  });
  EXPECT_EQ(r.out, "(MemZone : WF_TOOLONG) nbcar = 30, chaine_len = 10\n[-42]");
  // Record 3 keeps its slot for at most 79 characters, so a rewrite with 90 is refused. The size
  // read after the write-back shows that the record was left as it was.
  n = 3;
  const std::string t90(90, 'q');
  EXPECT_EQ(sys::memzone_put(n, 9, t90.c_str(), 90), sys::kTooLong);
  n = 0;
  EXPECT_EQ(sys::memzone_put(n, 100, "x", 1), sys::kMismatch);
  n = 0;
  EXPECT_EQ(sys::memzone_get_c(n, 8, buf, 10), 5);
  EXPECT_EQ(n, 2);
  EXPECT_STREQ(buf, "short");
  // 131 addresses entry 31 in every call, as in the file.
  n = 0;
  EXPECT_EQ(sys::memzone_put(n, 131, "e31", 3), 4);
  n = 0;
  EXPECT_EQ(sys::memzone_get_c(n, 131, buf, 10), 3);
  EXPECT_EQ(n, 4);
  n = 4;
  EXPECT_EQ(sys::memzone_delete(n, 131), 4);
  n = 0;
  sys::memzone_get_c(n, 31, buf, 10);
  EXPECT_EQ(n, sys::kNotFound);
  sys::memzone_end(st);
  int size = 0;
  n = 3;
  sys::zsize(n, size);
  EXPECT_EQ(size, 81);
}

TEST_F(ZoneStore, UnknownKeysAreKeptAndNeverWrittenBack) {
  // The key AB is not one the table can address. Its record still takes number 1, so the new entry
  // becomes record 2, with 100, the body length of the foreign record, as its prev.
  const std::string foreign = text_record(0, "AB", "alien");
  box.write(box.zone() / "zone.inf", header_bytes({.last = 160, .count = 1}) + foreign);
  int st = 0;
  ASSERT_EQ(sys::memzone_begin(st), 0);
  // Naming the foreign record by its number does not help: the key given must match the record's
  // own.
  int n = 1;
  EXPECT_EQ(sys::memzone_delete(n, 1), sys::kMismatch);
  n = 0;
  sys::memzone_put(n, 4, "mine", 4);
  sys::memzone_end(st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(zone_inf(), header_bytes({.last = 160 + 104, .count = 2}) + foreign +
                            text_record(100, "04", "mine"));
}

TEST_F(ZoneStore, MemoryModeDump) {
  int n = 0;
  sys::zputec(n, 1.5f);
  n = 0;
  sys::zputcb(n, 3, 4);
  n = 0;
  sys::zput_c(n, 41, "h");
  // A deleted record keeps its place and number, so the dump still counts 3 records and lists the
  // second one by its size, 8 bytes for two integers.
  n = 2;
  sys::zdelcb(n);
  auto r = testkit::run_in_child([] {
    int st = 0;
    sys::memzone_begin(st);
    sys::memzone_dump();
    sys::memzone_end(st);
  });
  EXPECT_EQ(r.out,
            "\nzone.inf : 3 records\n\n[  1] 'EC' : 1.5000\n[  2]  --  : (8 bytes)\n"
            "[  3] '41' : h\n");
}

// ---- toolpath information files ----

class ToolpathFiles : public ZoneStore {
 protected:
  // The table is ended before the hold is released because it may still write to the file. The
  // base class comes last, since it closes whatever is still open.
  void TearDown() override {
    sys::jnlmem_end();
    int st = 0;
    sys::jrels(st);
    ZoneStore::TearDown();
  }
};

TEST_F(ToolpathFiles, GetWithoutTheFile) {
  char buf[12];
  int n = 0;
  sys::jnlget(12, n, 41, buf);
  EXPECT_EQ(n, sys::kNotFound);
  EXPECT_EQ(std::string(buf, 12), std::string(12, ' '));
  EXPECT_FALSE(has("outil12.inf"));
  EXPECT_FALSE(has("outil12.lck"));
}

TEST_F(ToolpathFiles, NamesAndBuffers) {
  int n = 0;
  sys::jputco(30012, n, 5, 6);
  EXPECT_EQ(n, 1);
  EXPECT_TRUE(has("outil12.3.inf"));
  // The entry holds two integers, 8 bytes, but the buffer must be larger than the value by at
  // least one byte: 8 is refused and 9 is accepted, with 8 as the returned length.
  std::int32_t b[3];
  n = 0;
  EXPECT_EQ(sys::jnlget_c(30012, n, 104, b, 8), 0);
  EXPECT_EQ(n, sys::kTooLong);
  n = 0;
  EXPECT_EQ(sys::jnlget_c(30012, n, 104, b, 9), 8);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(b[1], 6);
  // Code 107 is used by the zone file but is refused for toolpath files, whatever records the file
  // has.
  n = 0;
  sys::jnldel(30012, n, 107);
  EXPECT_EQ(n, sys::kBadFormat);
  n = 0;
  sys::jnlmem_get_c(30012, n, 107, b, 9);  // refused in memory mode too
  EXPECT_EQ(n, sys::kBadFormat);
  sys::jnlmem_free();
  n = 0;
  sys::jnlput_c(30012, n, 241, "safety");  // numbered entry 41
  char s[10];
  n = 0;
  sys::jnlget(30012, n, 41, s);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(std::string(s, 10), "safety    ");
  n = 0;
  sys::jnl_delete_from(30012, n);
  EXPECT_EQ(n, 0);
  n = 0;
  sys::jnlget(30012, n, 41, s);
  EXPECT_EQ(n, sys::kNotFound);
}

TEST_F(ToolpathFiles, DeleteByKeyIndex) {
  int n = 0;
  sys::jputco(8, n, 1, 2);
  for (const char* t : {"a", "b"}) {
    n = 0;
    sys::jnlput_c(8, n, 41, t);
  }
  n = 0;
  sys::jnlput_c(8, n, 42, "c");
  ASSERT_EQ(n, 4);
  char buf[4];
  n = 0;
  // This get matters for its side effect: index 7 below stands for the numbered entry addressed
  // last. The put of entry 43 in between must not change that, or the delete would hit record 5
  // instead of records 2 and 3.
  sys::jnlget_c(8, n, 41, buf, 4);  // addresses entry 41
  n = 0;
  sys::jnlput_c(8, n, 43, "d");     // a put leaves the numbered key alone
  n = 0;
  sys::jnl_delete(8, n, 7);
  EXPECT_EQ(n, 0);
  n = 1;
  sys::jnl_delete(8, n, 5);
  EXPECT_EQ(n, sys::kMismatch);  // record 1 is a CO record
  // The index must fit the record: 5 is refused for record 1 and 4 deletes it. Code 104 in the
  // table below is the same key.
  n = 1;
  sys::jnl_delete(8, n, 4);
  EXPECT_EQ(n, 1);
  n = 0;
  sys::jnl_delete(8, n, 8);
  EXPECT_EQ(n, sys::kBadFormat);
  // Deleting does not renumber: entries 42 and 43 are still records 4 and 5 after records 1 to 3
  // are gone.
  struct Left {
    int code;
    int found;
  } left[] = {{104, sys::kNotFound}, {41, sys::kNotFound}, {42, 4}, {43, 5}};
  for (const auto& l : left) {
    SCOPED_TRACE(l.code);
    n = 0;
    sys::jnlfind(8, n, l.code);
    EXPECT_EQ(n, l.found);
  }
}

TEST_F(ToolpathFiles, PlaceRecordInMemoryMode) {
  ASSERT_EQ(sys::jnlmem_begin(3), 0);
  int n = 0;
  sys::jputpp(3, n, 2, 1.0f, 2.0f, 3.0f, -4.0f);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(sys::jnlmem_end(), 0);
  // The body opens with its layout as text, 16 bytes with the NUL: 3 characters, 1 integer and 4
  // reals. The values follow in that order, the characters being a blank status and the key PP.
  const std::string body = std::string("003C 001I 004R \0", 16) + " PP" + le32(2) + lef(1.0f) +
                           lef(2.0f) + lef(3.0f) + lef(-4.0f);
  EXPECT_EQ(box.read(box.zone() / "outil3.inf"),
            header_bytes({.last = 160, .count = 1}) + sequential_record(body, 0));
  ASSERT_EQ(sys::jnlmem_begin(3), 0);
  std::int32_t type = 0;
  float x, y, zmax, zmin;
  n = 0;
  sys::jgetpp(3, n, type, x, y, zmax, zmin);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(type, 2);
  EXPECT_EQ(zmax, 3.0f);
  EXPECT_EQ(zmin, -4.0f);
}

// Every kind of entry of the toolpath key table as the dump prints it, and a record of no key
// of the table.
TEST_F(ToolpathFiles, MemoryModeDump) {
  int n = 0;
  sys::jputpp(4, n, 2, 1.0f, -2.5f, 3.0f, -4.0f);
  n = 0;
  sys::jputip(4, n, "ip");
  n = 0;
  sys::jputcs(4, n, 7, -8);
  n = 0;
  sys::jnlput_c(4, n, 41, "safety");
  n = 0;
  sys::jputer(4, n, "gone");
  // Record 5 is the ER text just put. Deleting it gives the dump a deleted text record, listed
  // with its 81 bytes.
  n = 5;
  sys::jdeler(4, n);
  const std::string alien = sequential_record(keyed_text_body("ZZ", "alien"), 0);
  auto r = testkit::run_in_child([] {
    ASSERT_EQ(sys::jnlmem_begin(4), 0);
    sys::jnlmem_dump();
  });
  EXPECT_EQ(r.out,
            "\noutil4.inf : 5 records\n\n"
            "[  1] 'PP' : type 2, X = 1.0000, Y = -2.5000, Zmax = 3.0000, Zmin = -4.0000\n"
            "[  2] 'IP' : ip\n"
            "[  3] 'CS' : 7 -8\n"
            "[  4] '41' : safety\n"
            "[  5]  --  : (81 bytes)\n");
  // A record of a key the table does not know is listed with its code.
  box.write(box.zone() / "outil4.inf", header_bytes({.last = 160, .count = 1}) + alien);
  r = testkit::run_in_child([] {
    ASSERT_EQ(sys::jnlmem_begin(4), 0);
    sys::jnlmem_dump();
  });
  EXPECT_EQ(r.out, "\noutil4.inf : 1 records\n\n[  1] '?\?' (100)\n");
}

TEST_F(ToolpathFiles, HoldMovesToAnotherIdentifier) {
  int st = 0;
  sys::jhold(5, st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(sys::jnl_lock_slot(5), 0);
  int n = 0;
  char buf[4];
  // Only one toolpath file is held at a time. A get on 7 gives up the hold on 5 and takes slot 0
  // for 7, and neither file is created by it.
  sys::jnlget_c(7, n, 41, buf, 4);
  EXPECT_EQ(sys::jnl_lock_slot(5), -1);
  EXPECT_EQ(sys::jnl_lock_slot(7), 0);
  sys::jrels(st);
  EXPECT_EQ(sys::jnl_lock_slot(7), -1);
  EXPECT_FALSE(has("outil5.inf"));
  EXPECT_FALSE(has("outil7.inf"));
}

TEST_F(ToolpathFiles, MemoryModeDeleteOfTheFile) {
  int n = 0;
  sys::jputer_c(5, n, "hello");
  ASSERT_EQ(sys::jnlmem_begin(5), 0);
  n = 0;
  sys::jnldel(5, n, -1);
  EXPECT_EQ(n, 0);
  // Served from the table: the file and its hold stay until the table is written back.
  EXPECT_TRUE(has("outil5.inf"));
  EXPECT_TRUE(has("outil5.lck"));
  char buf[8];
  n = 0;
  sys::jgeter_c(5, n, buf, 8);
  EXPECT_EQ(n, sys::kNotFound);
  // After the delete the table is empty, so numbering starts again at 1 and the file written back
  // holds this record alone.
  n = 0;
  sys::jputer_c(5, n, "again");
  EXPECT_EQ(n, 1);
  EXPECT_EQ(sys::jnlmem_end(), 0);
  EXPECT_EQ(box.read(box.zone() / "outil5.inf"),
            header_bytes({.last = 160, .count = 1}) + text_record(0, "ER", "again"));
  EXPECT_FALSE(has("outil5.lck"));

  // The second round adds nothing after the delete, so ending the table removes the file instead
  // of writing an empty one.
  ASSERT_EQ(sys::jnlmem_begin(5), 0);
  n = 0;
  sys::jnldel(5, n, -1);
  EXPECT_EQ(sys::jnlmem_end(), 0);
  EXPECT_FALSE(has("outil5.inf"));
}

TEST_F(ToolpathFiles, MemoryModeSwitchWritesBack) {
  ASSERT_EQ(sys::jnlmem_begin(1), 0);
  int n = 0;
  sys::jputip_c(1, n, "one");
  n = 0;
  sys::jputip_c(2, n, "two");  // ends the table of 1, written back
  EXPECT_TRUE(has("outil1.inf"));
  EXPECT_EQ(sys::jnlmem_end(), 0);
  char buf[8];
  n = 0;
  sys::jgetip_c(2, n, buf, 8);
  EXPECT_EQ(n, 1);
  EXPECT_STREQ(buf, "two");
  n = 0;
  sys::jgetip_c(1, n, buf, 8);
  EXPECT_STREQ(buf, "one");
}

}  // namespace
