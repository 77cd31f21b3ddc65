/*
 * Drives the record file calls end to end: a test writes records through the unit-based calls,
 * closes the unit, and compares the bytes on disk with an image put together by hand. Other tests
 * start from a hand-made image, often cut or altered, and check the status that the open or read
 * returns. Units and the record in progress belong to the library, not to the test, so a field
 * call acts on whichever record was started last and the fixture closes leftovers after each test.
 * Passing unit 0 to an open asks for a free unit.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os_bridge.h"
#include "sys/record_fields.h"
#include "sys/record_files.h"
#include "sys/environment.h"
#include "sys/record_format.h"
#include "sys/status_codes.h"
#include "tests/support/child_process.h"
#include "tests/support/record_image.h"
#include "tests/support/zone_sandbox.h"

namespace {

// Hand-built bytes, independent of the encoders under test.
using testkit::be16;
using testkit::be32;
using testkit::DirectImage;
using testkit::header_bytes;
using testkit::le16;
using testkit::le32;
using testkit::lef;

// Descriptors this process holds open.
std::ptrdiff_t open_descriptors() {
  namespace fs = std::filesystem;
  // Walking /proc/self/fd needs a descriptor of its own, which is counted too. It is the same one
  // extra on each call, so only differences between two counts mean anything.
  return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
}

// Base fixture. Files live in the sandbox's zone directory and are named relative to it, so the
// tests can reuse short names.
class RecordFiles : public ::testing::Test {
 protected:
  testkit::ZoneSandbox box;
  std::string name(const char* f) { return platform::system_path((box.zone() / f).string()); }
  std::string bytes(const char* f) { return box.read(box.zone() / f); }
  // Runs after a failed ASSERT as well, so a unit left open by one test cannot shift the unit
  // numbers that another test expects to start at 1.
  void TearDown() override { sys::fb_close_all(); }
  // Opens f in mode as a direct file of one integer per record, or as a sequential file, on a
  // free unit. Returns the status.
  int open_either(const char* f, bool direct, int mode, int& unit) {
    // Starts as a failure value: an open that never set its status would not pass for a success.
    int st = 1;
    unit = 0;
    if (direct)
      sys::fbopend(unit, name(f), mode, "1I", st);
    else
      sys::fbopens(unit, name(f), mode, st);
    return st;
  }
};

TEST_F(RecordFiles, EmptySequentialFileIsItsHeader) {
  int unit = 0, st = 1;
  sys::fbopens(unit, name("empty.inf"), 2, st);
  ASSERT_EQ(st, 0);
  // With nothing open, the first free unit is 1.
  EXPECT_EQ(unit, 1);
  EXPECT_EQ(sys::fb_close(unit), 0);
  // With no records the last-record offset is 160, which is the header's own length and so the
  // place where a first record would go.
  EXPECT_EQ(bytes("empty.inf"), header_bytes({.last = 160}));
}

TEST_F(RecordFiles, DirectFileWithLayout15R) {
  int unit = 0, st = 1;
  sys::fbopend(unit, name("d.bas"), 2, "15R", st);
  ASSERT_EQ(st, 0);
  sys::fbwrn(unit, st);
  ASSERT_EQ(st, 0);
  // Fifteen 4-byte floats fill the record exactly: 15 * 4 = 60 bytes.
  for (int i = 0; i < 15; ++i) ASSERT_EQ(sys::fbputr(static_cast<float>(i)), 0);
  sys::fbwrd(unit, 3, st);  // record 2 is filled
  // Only the first of the fifteen fields is put; the close has to complete the other fourteen.
  ASSERT_EQ(sys::fbputr(7.5f), 0);
  EXPECT_EQ(sys::fb_close(unit), 0);

  std::string rec1, fill, rec3;
  for (int i = 0; i < 15; ++i) rec1 += lef(static_cast<float>(i));
  // 0x7F7FFFFF is the bit pattern of the largest finite float, the fill for real fields that were
  // never written.
  for (int i = 0; i < 15; ++i) fill += le32(0x7F7FFFFF);
  // Dropping 4 bytes from a full record of fill leaves the fourteen fields after the one that was
  // put.
  rec3 = lef(7.5f) + fill.substr(4);
  // In a direct file the header's end offset points behind the last record. Records start at 160 +
  // 6 + 128 = 294: the header, the layout text with its NUL, then the 128 bytes of record 0. Three
  // records of 60 bytes end at 474. The explicit length 6 keeps the NUL in the string.
  const std::string want =
      header_bytes({.last = 294 + 3 * 60, .first = 166, .count = 3, .direct = true}) +
      std::string("015R \0", 6) + std::string(128, '\0') + rec1 + fill + rec3;
  EXPECT_EQ(bytes("d.bas"), want);
}

TEST_F(RecordFiles, GapFillingOfAnIntegerFile) {
  int unit = 0, st = 1;
  sys::fbopend(unit, name("g.bas"), 2, "1I", st);
  ASSERT_EQ(st, 0);
  // Starting at record 5 of an empty file creates records 1 to 4 as well, so the count becomes 5
  // and the data takes 5 * 4 = 20 bytes.
  sys::fbwrd(unit, 5, st);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(sys::fbputi(42), 0);
  ASSERT_EQ(sys::fb_close(unit), 0);
  std::string want =
      header_bytes({.last = 166 + 128 + 20, .first = 166, .count = 5, .direct = true}) +
      std::string("001I \0", 6) + std::string(128, '\0');
  // Integer fields are filled with the largest 32-bit integer, unlike real fields, which get the
  // largest float.
  for (int i = 0; i < 4; ++i) want += le32(2147483647);
  want += le32(42);
  EXPECT_EQ(bytes("g.bas"), want);

  // Read back through the same calls: the fill values come out as written.
  sys::fbopend(unit = 0, name("g.bas"), 1, "001I", st);
  ASSERT_EQ(st, 0);
  std::int32_t v = 0;
  sys::fbrdd(unit, 2, st);
  EXPECT_EQ(sys::fbgeti(v), 0);
  EXPECT_EQ(v, 2147483647);
  sys::fbrdd(unit, 5, st);
  EXPECT_EQ(sys::fbgeti(v), 0);
  EXPECT_EQ(v, 42);
  // The count is 5, so record 6 is reported as not found rather than as a short read.
  EXPECT_EQ(sys::fbrdd(unit, 6, st), sys::kNotFound);
  float r;
  sys::fbrdd(unit, 1, st);
  // The field is an integer, so asking for a real is a mismatch. The field position must stay put,
  // which the next call shows by still getting the integer.
  EXPECT_EQ(sys::fbgetr(r), sys::kMismatch);
  EXPECT_EQ(sys::fbgeti(v), 0);  // the failed call moved nothing
  // The single field has been taken by the call before, so the record has nothing left to give.
  EXPECT_EQ(sys::fbgeti(v), sys::kRecordFull);
}

TEST_F(RecordFiles, SequentialRecordOfMixedFields) {
  int unit = 0, st = 1;
  sys::fbopens(unit, name("s.inf"), 2, st);
  sys::fbwrn(unit, st);
  ASSERT_EQ(st, 0);
  // The blank and the two letters after it are three values of one letter, so they end up as the
  // single item 003C.
  EXPECT_EQ(sys::fbputc(' '), 0);
  EXPECT_EQ(sys::fbputcn("CN"), 0);
  EXPECT_EQ(sys::fbputi(7), 0);
  sys::fbwrn(unit, st);
  EXPECT_EQ(sys::fbputi(7), 0);
  EXPECT_EQ(sys::fbputr(1.5f), 0);
  EXPECT_EQ(sys::fbputr(2.0f), 0);
  // Trailing blanks are not stored: the five characters go to disk as a length byte of 2 and "ab".
  EXPECT_EQ(sys::fbputs("ab   "), 0);
  ASSERT_EQ(sys::fb_close(unit), 0);
  // Values of one letter in a row gather into one item.
  const std::string r1 = le16(18) + le16(0) + std::string("003C 001I \0", 11) + " CN" + le32(7);
  // The body is 16 bytes of layout text, 12 of numbers and 3 of string, 31 in total, and the
  // second word repeats the 18 of the first record. The string literal is split because 'a' and
  // 'b' are hex digits and would otherwise be taken into the \x escape.
  const std::string r2 = le16(16 + 12 + 3) + le16(18) + std::string("001I 002R 001S \0", 16) +
                         le32(7) + lef(1.5f) + lef(2.0f) + std::string("\x02" "ab");
  // In a sequential file the header's offset points at the start of the last record, not behind
  // it: the first record takes 4 + 18 = 22 bytes, so the second starts at 182.
  EXPECT_EQ(bytes("s.inf"), header_bytes({.last = 160 + 22, .count = 2}) + r1 + r2);

  sys::fbopens(unit = 0, name("s.inf"), 1, st);
  ASSERT_EQ(st, 0);
  sys::fbrdn(unit, st);
  char c[3];
  std::int32_t i = 0;
  // Three characters are fetched in one call although they were put in two: reading follows the
  // merged item, not the calls that wrote it.
  EXPECT_EQ(sys::fbgetcn(std::span<char>(c, 3)), 0);
  EXPECT_EQ(std::string(c, 3), " CN");
  EXPECT_EQ(sys::fbgeti(i), 0);
  EXPECT_EQ(i, 7);
  sys::fbrdn(unit, st);
  EXPECT_EQ(sys::fbgeti(i), 0);
  float f[2];
  EXPECT_EQ(sys::fbgetrn(f), 0);
  EXPECT_EQ(f[1], 2.0f);
  char s4[1];
  EXPECT_EQ(sys::fbgets(s4), sys::kTooLong);  // cut, still delivered
  EXPECT_EQ(s4[0], 'a');
  // Going past the counted records is kNotFound, the normal end of a reading loop.
  EXPECT_EQ(sys::fbrdn(unit, st), sys::kNotFound);
}

TEST_F(RecordFiles, StringsAreBlankPaddedOrCut) {
  int unit = 0, st = 1;
  sys::fbopens(unit, name("t.inf"), 2, st);
  sys::fbwrn(unit, st);
  sys::fbputs("abcdef");
  sys::fbputs("gh");
  // A stored string is preceded by one length byte, so 255 characters is the most it can describe.
  EXPECT_EQ(sys::fbputs(std::string(256, 'x')), sys::kTooLong);
  sys::fb_close(unit);
  sys::fbopens(unit = 0, name("t.inf"), 1, st);
  sys::fbrdn(unit, st);
  char a[4], b[4];
  // The target has four places for six characters: it gets the first four and the status tells of
  // the cut. The next get must still start at "gh", so the cut string is passed over whole.
  EXPECT_EQ(sys::fbgets(a), sys::kTooLong);
  EXPECT_EQ(std::string(a, 4), "abcd");
  EXPECT_EQ(sys::fbgets(b), 0);
  EXPECT_EQ(std::string(b, 4), "gh  ");
}

TEST_F(RecordFiles, OtherByteOrderIsReadAndAppendedInItsOrder) {
  // A big-endian file with one record "001C 001I " holding 'A' and 5.
  const std::string body = std::string("001C 001I \0", 11) + "A" + be32(5);
  // The body is 11 + 1 + 4 = 16 bytes and the record 20, which puts the appended one at offset
  // 180.
  const std::string rec = be16(static_cast<int>(body.size())) + be16(0) + body;
  box.write(box.zone() / "big.inf", header_bytes({.big = true, .last = 160, .count = 1}) + rec);
  int unit = 0, st = 1;
  // Mode 3 updates an existing file, and starting the next record in it appends behind the last
  // one.
  sys::fbopens(unit, name("big.inf"), 3, st);
  ASSERT_EQ(st, 0);
  sys::fbwrn(unit, st);
  sys::fbputi(-2);
  ASSERT_EQ(sys::fb_close(unit), 0);
  const std::string body2 = std::string("001I \0", 6) + be32(-2);
  // Body length 10, length of the previous body 16, both big-endian: an append has to write record
  // words and values in the byte order found in the file, or the file would hold two orders.
  const std::string rec2 = be16(10) + be16(16) + body2;
  EXPECT_EQ(bytes("big.inf"),
            header_bytes({.big = true, .last = 160 + 20, .count = 2}) + rec + rec2);

  sys::fbopens(unit = 0, name("big.inf"), 1, st);
  sys::fbrdn(unit, st);
  char c = 0;
  std::int32_t v = 0;
  EXPECT_EQ(sys::fbgetc(c), 0);
  EXPECT_EQ(sys::fbgeti(v), 0);
  EXPECT_EQ(c, 'A');
  EXPECT_EQ(v, 5);
  sys::fbrdn(unit, st);
  EXPECT_EQ(sys::fbgeti(v), 0);
  EXPECT_EQ(v, -2);
}

TEST_F(RecordFiles, BigEndianDirectFileKeepsItsOrder) {
  // The image has a header, the layout text and record 0, but no records yet; each record would be
  // two 16-bit values, 4 bytes.
  box.write(box.zone() / "bd.bas", DirectImage("002W ", 4, true).bytes());
  int unit = 0, st = 1;
  sys::fbopend(unit, name("bd.bas"), 3, "2W", st);
  ASSERT_EQ(st, 0);
  sys::fbwrn(unit, st);
  // Values whose two bytes differ show a swap: 1 must be stored as 00 01, not 01 00.
  const std::int16_t w[2] = {1, -1};
  EXPECT_EQ(sys::fbputwn(w), 0);
  ASSERT_EQ(sys::fb_close(unit), 0);
  EXPECT_EQ(bytes("bd.bas"), DirectImage("002W ", 4, true).add(be16(1) + be16(-1)).bytes());
}

// One row of the open table: the file to lay down, how it is opened, and the status expected from
// that.
struct OpenCase {
  const char* what;
  std::string content;  // empty: no file
  bool direct;
  int mode;
  const char* layout;
  int status;
};

TEST_F(RecordFiles, OpenErrors) {
  const std::string seq = header_bytes({.last = 160});
  const std::string dir3r = DirectImage("003R ", 12).bytes();
  const std::string dir3r_long = DirectImage("003R 001I ", 16).bytes();
  std::string dir15r_counted = DirectImage("015R ", 60).bytes();
  // The count is the 4 bytes at offset 16. 40,000,000 records of 60 bytes make 2,400,000,000, more
  // than a signed 32-bit integer holds, so a size check done in 32 bits would wrap to a negative
  // size. The open must still find the file too short.
  dir15r_counted.replace(16, 4, le32(40000000));
  const OpenCase cases[] = {
      {"missing file", "", false, 1, "", sys::kFileMissing},
      {"missing direct file", "", true, 1, "1R", sys::kFileMissing},
      {"short header", "KRVN1234", false, 1, "", sys::kReadError},
      {"bad magic", "XRVN" + seq.substr(4), false, 1, "", sys::kBadMagic},
      {"negative count", seq.substr(0, 16) + le32(-4) + seq.substr(20), false, 1, "", sys::kBadMagic},
      {"direct as sequential", dir3r, false, 1, "", sys::kWrongMode},
      {"sequential as direct", seq, true, 1, "3R", sys::kWrongMode},
      {"other layout", dir3r, true, 1, "12R", sys::kMismatch},
      {"stored layout is longer", dir3r_long, true, 1, "3R", sys::kMismatch},
      {"bad layout letter", dir3r, true, 1, "3X", sys::kBadFormat},
      {"four digits", dir3r, true, 1, "0003R", sys::kBadFormat},
      {"merged count too large", dir3r, true, 1, "600R,600R", sys::kTooLong},
      {"thirteen items", dir3r, true, 1, "I R I R I R I R I R I R I", sys::kBadFormat},
      {"bad mode", seq, false, 4, "", sys::kWrongMode},
      {"bad magic, update", "XRVN" + seq.substr(4), false, 3, "", sys::kBadMagic},
      {"direct as sequential, update", dir3r, false, 3, "", sys::kWrongMode},
      {"other layout, update", dir3r, true, 3, "12R", sys::kMismatch},
      {"40,000,000 records counted, none there, update", dir15r_counted, true, 3, "15R", sys::kReadError},
      {"header only, update mode", seq, false, 3, "", 0},
      {"same layout merged", dir3r, true, 1, "2R,1R", 0},
  };
  // No failure keeps a descriptor: neither the unit nor the file's.
  const auto descriptors = open_descriptors();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Takes away the previous row's file, so a row with empty content meets no file.
    platform::remove_file(name("f.x"));
    if (!c.content.empty()) box.write(box.zone() / "f.x", c.content);
    int unit = 0, st = 99;
    if (c.direct)
      sys::fbopend(unit, name("f.x"), c.mode, c.layout, st);
    else
      sys::fbopens(unit, name("f.x"), c.mode, st);
    EXPECT_EQ(st, c.status);
    if (st == 0) {
      EXPECT_EQ(sys::fb_close(unit), 0);
    }
    EXPECT_EQ(sys::fb_open_count(), 0);
    // An open that fails must leave the bytes alone, also in the rows that ask for update.
    if (c.status != 0 && !c.content.empty()) {
      EXPECT_EQ(bytes("f.x"), c.content);
    }
  }
  EXPECT_EQ(open_descriptors(), descriptors);
  int unit = 0, st = 0;
  // A name of 128 characters is refused before it can become a file, and the status is that of a
  // wrong mode, although mode 2 itself is valid.
  sys::fbopens(unit, std::string(128, 'n'), 2, st);
  EXPECT_EQ(st, sys::kWrongMode);
}

TEST_F(RecordFiles, HeadersAtTheEndOfTheirWordsTakeNoMoreRecords) {
  // Counts and offsets are 32-bit words: a count that leaves no next record number is refused
  // at the open, and a record that would carry the count or the end offset past its largest
  // value is refused when it is started ("count exhausted"): nothing is pending, the close
  // closes, and the file stays as it was however often this is tried.
  const std::int32_t kMax = 2147483647;
  // A whole 14-byte record: 4 bytes of record words, 6 of layout text, 4 of integer.
  const std::string rec = le16(10) + le16(0) + std::string("001I \0", 6) + le32(1);
  const std::string dir_tail = std::string("001I \0", 6) + std::string(128, '\0');
  // Two rows are refused at the open. The other two open and fail only when a record is started:
  // one would raise the count from kMax - 1 to kMax, a count the open refuses; the other would
  // move the end offset from kMax - 2 by 4 bytes, past the largest 32-bit value.
  struct Case {
    const char* what;
    std::string content;
    bool direct;
    int open_status;
  } cases[] = {
      {"sequential count at the end", header_bytes({.last = 160, .count = kMax}) + rec, false, sys::kBadMagic},
      {"direct count at the end", header_bytes({.last = 294, .first = 166, .count = kMax, .direct = true}) + dir_tail, true, sys::kBadMagic},
      {"sequential count full", header_bytes({.last = 160, .count = kMax - 1}) + rec, false, 0},
      {"direct end offset", header_bytes({.last = kMax - 2, .first = 166, .direct = true}) + dir_tail, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    box.write(box.zone() / "m.x", c.content);
    const int descriptors = open_descriptors();
    // Many rounds over the same file: a descriptor, unit or byte changed by a refused start would
    // add up and show in the checks after the loop.
    for (int k = 0; k < 1000; ++k) {
      int unit = 0;
      int st = open_either("m.x", c.direct, 3, unit);
      ASSERT_EQ(st, c.open_status);
      if (st != 0) continue;
      ASSERT_EQ(sys::fbwrn(unit, st), sys::kTooLong);
      ASSERT_EQ(sys::fbputi(5), sys::kWrongMode);  // no record was started
      if (c.direct) {
        // Naming the record number must not get round the limit. Record 5 would also need records
        // 1 to 4 filled first, and none of those may be written before the refusal.
        ASSERT_EQ(sys::fbwrd(unit, 1, st), sys::kTooLong);
        ASSERT_EQ(sys::fbwrd(unit, 5, st), sys::kTooLong);  // nor a gap filled
      }
      ASSERT_EQ(sys::fb_close(unit), 0);
    }
    EXPECT_EQ(open_descriptors(), descriptors);
    EXPECT_EQ(sys::fb_open_count(), 0);
    EXPECT_EQ(bytes("m.x"), c.content);
  }
}

TEST_F(RecordFiles, ShortFilesAreNotOpenedForUpdate) {
  // A file shorter than its header says (a cut copy, a crash) is refused for update as a short
  // read, and nothing is written to it; reading still gives every record that is whole.
  DirectImage fifty("001I ", 4);
  // Record i holds i, so the reading loop can tell a wrong record from a right one.
  for (int i = 1; i <= 50; ++i) fifty.add(le32(i));
  const std::string direct = fifty.bytes();  // records from offset 294
  testkit::SequentialImage three;
  for (int i = 1; i <= 3; ++i) three.add(std::string("001I \0", 6) + le32(i));
  const std::string seq = three.bytes();  // 14-byte records from offset 160
  // A direct record is 4 bytes from offset 294, so 22 * 4 + 2 bytes of data hold 22 whole records
  // and half of another. In the sequential image two records take 28 bytes; 2 bytes more cut the
  // third inside its 4 bytes of record words.
  struct Case {
    const char* what;
    std::string content;
    bool direct;
    int update_status;
    int whole;  // records read back, then the status of the next read
    int then;
  } cases[] = {
      {"direct, cut to half", direct.substr(0, 294 + 22 * 4 + 2), true, sys::kReadError, 22, sys::kReadError},
      {"direct, one byte short", direct.substr(0, direct.size() - 1), true, sys::kReadError, 49, sys::kReadError},
      {"direct, cut in record 0", direct.substr(0, 166 + 100), true, sys::kReadError, 0, sys::kReadError},
      {"direct, longer than its header", direct + "tail", true, 0, 50, sys::kNotFound},
      {"sequential, cut in its last record", seq.substr(0, seq.size() - 2), false, sys::kReadError, 2, sys::kReadError},
      {"sequential, cut in its last record header", seq.substr(0, 160 + 28 + 2), false, sys::kReadError, 2, sys::kReadError},
      {"sequential, longer than its header", seq + "tail", false, 0, 3, sys::kNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    box.write(box.zone() / "t.x", c.content);
    int unit = 0;
    int st = open_either("t.x", c.direct, 3, unit);
    EXPECT_EQ(st, c.update_status);
    if (st == 0) {
      EXPECT_EQ(sys::fb_close(unit), 0);
    }
    EXPECT_EQ(sys::fb_open_count(), 0);
    // Holds for the rows that open as well: an update closed without a write must give back the
    // same bytes, including those behind the end the header gives.
    EXPECT_EQ(bytes("t.x"), c.content);

    // Mode 1 accepts the same short file, even one cut inside record 0.
    ASSERT_EQ(open_either("t.x", c.direct, 1, unit), 0);
    // The loop ends when a record cannot be started, when its integer cannot be fetched, or when
    // the value is not the next in line.
    int read = 0;
    std::int32_t v = 0;
    while (sys::fbrdn(unit, st) == 0 && sys::fbgeti(v) == 0 && v == read + 1) ++read;
    EXPECT_EQ(read, c.whole);
    // The status comes from starting the record, not from the field call, so a cut record has to
    // be refused at its start.
    EXPECT_EQ(st, c.then);
    EXPECT_EQ(sys::fb_close(unit), 0);
  }
}


TEST_F(RecordFiles, ADirectFileThatCannotBeRemadeIsCheckedAsForUpdate) {
  // Mode 2 goes on with the file it could not delete, as an update: a short one is refused the
  // same way and stays as it was.
  DirectImage four("001I ", 4);
  for (int i = 1; i <= 4; ++i) four.add(le32(i));
  // Two whole records and one byte of the third, while the header still counts four.
  const std::string cut = four.bytes().substr(0, 294 + 4 * 2 + 1);
  box.write(box.zone() / "ro" / "t.x", cut);
  // The file stays writable while its directory will not be: deleting needs write permission on
  // the directory, writing only on the file. That combination brings mode 2 to the update path.
  std::filesystem::permissions(box.zone() / "ro" / "t.x", std::filesystem::perms(0666));
  const std::string file = platform::system_path((box.read_only_dir("ro") / "t.x").string());
  // Runs in a child because giving up root would last for the rest of the process. Root must go,
  // since it passes over directory permissions and the delete would succeed.
  auto r = testkit::run_in_child([&] {
    testkit::give_up_root();
    int unit = 0, st = 1;
    sys::fbopend(unit, file, 2, "1I", st);
    // Writes if the open succeeds, so that an accepted short file would also show up in the byte
    // comparison.
    if (st == 0) {
      sys::fbwrn(unit, st);
      sys::fbputi(9);
    }
    std::printf("%d", st);
  });
  EXPECT_EQ(r.out, std::to_string(sys::kReadError));
  EXPECT_EQ(box.read(box.zone() / "ro" / "t.x"), cut);
}
TEST_F(RecordFiles, UnitsAndClosing) {
  int u1 = 0, u2 = 0, st = 0;
  sys::fbopens(u1, name("a.inf"), 2, st);
  sys::fbopens(u2, name("b.inf"), 2, st);
  EXPECT_EQ(u1, 1);
  EXPECT_EQ(u2, 2);
  // A nonzero unit asks for that very unit, and u2 is in use.
  sys::fbopens(u2, name("c.inf"), 2, st);
  EXPECT_EQ(st, sys::kUnitOpen);
  std::vector<int> units;
  // With units 1 and 2 already taken, fourteen more opens use up 3 to 16, which makes 17 the next
  // free unit.
  for (int i = 0; i < 14; ++i) {
    int u = 0;
    sys::fbopens(u, name(("u" + std::to_string(i)).c_str()), 2, st);
    units.push_back(u);
  }
  int next = 0;
  sys::fbunit(next, st);
  EXPECT_EQ(next, 17);
  EXPECT_EQ(sys::fb_close(u1), 0);
  // A unit number in range that is not open gives kNotOpen, while 0 is no unit number at all and
  // gives kBadUnit.
  EXPECT_EQ(sys::fb_close(u1), sys::kNotOpen);
  EXPECT_EQ(sys::fb_close(0), sys::kBadUnit);
  sys::fbunit(next, st);
  EXPECT_EQ(next, 17);  // the newest block is searched first
}

TEST_F(RecordFiles, HeaderOnlyFileReadsNothing) {
  box.write(box.zone() / "h.inf", header_bytes({.last = 160}));
  int unit = 0, st = 1;
  sys::fbopens(unit, name("h.inf"), 1, st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(sys::fbrdn(unit, st), sys::kNotFound);
}

TEST_F(RecordFiles, FieldCallErrors) {
  int unit = 0, st = 1;
  sys::fbopend(unit, name("e.bas"), 2, "2I,1R", st);
  sys::fbwrn(unit, st);
  const std::int32_t three[3] = {1, 2, 3};
  // Three integers do not fit an item of two. Nothing is taken from the item, so the correct put
  // of two still works further down.
  EXPECT_EQ(sys::fbputin(three), sys::kTooLong);
  // The integers come first in the layout, so a real is a mismatch until both have been put.
  EXPECT_EQ(sys::fbputr(1.0f), sys::kMismatch);
  EXPECT_EQ(sys::fbputin(std::span<const std::int32_t>(three, 2)), 0);
  EXPECT_EQ(sys::fbputr(1.0f), 0);
  EXPECT_EQ(sys::fbputr(1.0f), sys::kRecordFull);
  sys::fbwrd(unit, 0, st);
  std::vector<double> many(17, 1.0);
  EXPECT_EQ(sys::fbputdn(many), sys::kRecordFull);  // record 0 holds 128 bytes
  EXPECT_EQ(sys::fbputdn(std::span<const double>(many.data(), 16)), 0);
  EXPECT_EQ(sys::fbwrd(unit, -1, st), sys::kNotFound);
  EXPECT_EQ(sys::fb_close(unit), 0);
}

TEST_F(RecordFiles, SequentialLayoutLimits) {
  int unit = 0, st = 1;
  sys::fbopens(unit, name("l.inf"), 2, st);
  sys::fbwrn(unit, st);
  // Alternating letters prevent merging, so six rounds give the twelve items that a layout may
  // have at most.
  for (int i = 0; i < 6; ++i) {
    ASSERT_EQ(sys::fbputi(i), 0);
    ASSERT_EQ(sys::fbputr(1.0f), 0);
  }
  EXPECT_EQ(sys::fbputi(9), sys::kBadFormat);  // a 13th item
  sys::fbwrn(unit, st);
  std::vector<std::int32_t> big(999, 1);
  EXPECT_EQ(sys::fbputin(big), 0);
  // The value would join the 999 before it and make the item 1000I, but counts are written with
  // three digits.
  EXPECT_EQ(sys::fbputi(1), sys::kTooLong);  // the item count would need four digits
  sys::fbwrn(unit, st);
  std::vector<double> body(999, 0.0);
  // The string after each run of 999 doubles keeps the runs from merging past 999. Four rounds
  // take 4 * (7992 + 2) = 31976 bytes plus 41 of layout text, 32017 in total. Another 100 doubles
  // add 805 bytes and pass 32767, the largest signed 16-bit length, while the item count is still
  // only nine.
  for (int i = 0; i < 4; ++i) {
    sys::fbputdn(body);
    sys::fbputs("x");
  }
  EXPECT_EQ(sys::fbputdn(std::span<const double>(body.data(), 100)), sys::kTooLong);  // past 32767 bytes
  EXPECT_EQ(sys::fb_close(unit), 0);
}

TEST_F(RecordFiles, ClosedByTheExitHandler) {
  const std::string file = name("x.inf");
  // The child ends without closing its unit, which leaves both the pending record and the header
  // to the exit handler.
  auto r = testkit::run_in_child([&] {
    int unit = 0, st = 0;
    sys::fbopens(unit, file, 2, st);
    sys::fbwrn(unit, st);
    sys::fbputi(1);
    sys::fbwrn(unit, st);
    sys::fbputi(2);  // pending: written by the handler
  });
  EXPECT_EQ(r.status, 0);
  const std::string rec1 = le16(10) + le16(0) + std::string("001I \0", 6) + le32(1);
  const std::string rec2 = le16(10) + le16(10) + std::string("001I \0", 6) + le32(2);
  // The first record takes 14 bytes, so the last one starts at 174. The closed mark tells that the
  // handler, not the program, closed the file.
  EXPECT_EQ(bytes("x.inf"), header_bytes({.last = 174, .count = 2, .closed = 1}) + rec1 + rec2);
}

TEST_F(RecordFiles, TheExitHandlerMarksFilesItClosesUnchanged) {
  // Files left open at the end without a write: those open for update get their header back,
  // marked as closed by the handler (and with the flag bytes set); one open for reading keeps
  // its bytes. Each file's flag bytes 152 and 153 start cleared.
  auto unflagged = [](std::string s) {
    s[152] = s[153] = '\0';
    return s;
  };
  const std::string rec = le16(10) + le16(0) + std::string("001I \0", 6) + le32(1);
  DirectImage two("001I ", 4);
  two.add(le32(1)).add(le32(2));
  // The direct row ends at 166 + 128 + 8 = 302 and compares everything behind the header with the
  // original image, since only the header may change.
  struct Case {
    const char* what;
    std::string content;
    bool direct;
    int mode;
    std::string after;
  } cases[] = {
      {"sequential, update", unflagged(header_bytes({.last = 160, .count = 1}) + rec), false, 3,
       header_bytes({.last = 160, .count = 1, .closed = 1}) + rec},
      {"direct, update", unflagged(two.bytes()), true, 3,
       header_bytes({.last = 166 + 128 + 8, .first = 166, .count = 2, .direct = true, .closed = 1}) +
           two.bytes().substr(160)},
      {"sequential, read", unflagged(header_bytes({.last = 160, .count = 1}) + rec), false, 1,
       unflagged(header_bytes({.last = 160, .count = 1}) + rec)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    box.write(box.zone() / "u.x", c.content);
    auto r = testkit::run_in_child([&] {
      int unit = 0;
      // The unit is left open on purpose; the status goes back to the parent through the child's
      // output.
      std::printf("%d", open_either("u.x", c.direct, c.mode, unit));
    });
    EXPECT_EQ(r.out, "0");
    EXPECT_EQ(bytes("u.x"), c.after);
  }
}

// On Linux, /dev/full can be opened, but writes to it fail for lack of space, so the failure comes
// at the close.
TEST_F(RecordFiles, AFailedCloseStillClosesTheFile) {
  if (!platform::path_exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // A file that takes no byte: the header written at the close fails, or the pending record
  // before it. Either way the file is closed and its unit free again, the failure reported.
  for (const bool pending : {false, true}) {
    SCOPED_TRACE(pending ? "a pending record" : "the header alone");
    const int descriptors = open_descriptors();
    int unit = 0, st = 1;
    sys::fbopens(unit, "/dev/full", 2, st);
    if (st != 0) GTEST_SKIP() << "cannot open /dev/full";
    if (pending) {
      sys::fbwrn(unit, st);
      sys::fbputi(1);
    }
    EXPECT_EQ(sys::fb_close(unit), sys::kWriteError);
    // The second close finds the unit already free, so the failed one must not have kept it for
    // another try.
    EXPECT_EQ(sys::fb_close(unit), sys::kNotOpen);
    EXPECT_EQ(sys::fb_open_count(), 0);
    EXPECT_EQ(open_descriptors(), descriptors);
  }
}

// The fixed-field names: variables expanded, path lists resolved.
class NamedRecordFiles : public RecordFiles {
 protected:
  // The configuration and the environment variables have to be in place before the state is reset,
  // so that names resolved afterwards use this sandbox.
  void SetUp() override {
    box.write("home/config/environ.cfg", "[var]\n[path]\nENV =\n");
    box.apply_env_here();
    sys::reset_environment_state();
  }
  // Units are closed first; then the environment state is reset, so a later test does not go on
  // with this sandbox's paths.
  void TearDown() override {
    RecordFiles::TearDown();
    sys::reset_environment_state();
  }
};

TEST_F(NamedRecordFiles, DeleteByName) {
  // The rows also cover trailing blanks, which are dropped, a backslash used as a separator, and a
  // name of blanks alone, which counts as a file that is not there.
  struct Case {
    const char* present;  // file made in the zone first, or nullptr
    const char* name;     // as the caller gives it
    int status;
  } cases[] = {
      {"gone.tmp", "$KVNZONE/gone.tmp   ", 0},
      {"Mixed.TMP", "$KVNZONE\\mixed.tmp", 0},  // found without regard to case
      {nullptr, "$KVNZONE/never.tmp", sys::kFileMissing},
      {"a,b", "$KVNZONE/a,b", 0},                // a ',' is resolved, and found
      {nullptr, "$KVNZONE/c,d", sys::kFileMissing},
      {nullptr, "   ", sys::kFileMissing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.present != nullptr) box.write(box.zone() / c.present, "x");
    int st = 1;
    sys::wfbdel(c.name, st);
    EXPECT_EQ(st, c.status);
    if (c.present != nullptr) {
      EXPECT_FALSE(box.exists(box.zone() / c.present));
    }
  }
  std::filesystem::create_directories(box.zone() / "dir");
  int st = 1;
  sys::wfbdel("$KVNZONE/dir", st);  // a directory is no file to delete
  EXPECT_EQ(st, sys::kFileMissing);
  EXPECT_TRUE(box.exists(box.zone() / "dir"));
}

TEST_F(NamedRecordFiles, OpenADirectFileByName) {
  int unit = 0, st = 1;
  // Mode 2 creates the file under the resolved name; the doubled slash and the trailing blanks
  // must not become part of it.
  EXPECT_EQ(sys::wfbopend(unit, "$KVNZONE//part.bas   ", 2, "3R", st), 0);
  sys::fbwrn(unit, st);
  sys::fbputrn(std::vector<float>{1, 2, 3});
  EXPECT_EQ(sys::fb_close(unit), 0);
  EXPECT_EQ(bytes("part.bas").size(), 160u + 6 + 128 + 12);
  unit = 0;
  // The other case must lead to the file made above, not to a second one.
  EXPECT_EQ(sys::wfbopend(unit, "$KVNZONE/PART.BAS", 1, "3R", st), 0);
  EXPECT_EQ(sys::fb_record_count(unit), 1);
  EXPECT_EQ(sys::fb_close(unit), 0);
  unit = 0;
  EXPECT_EQ(sys::wfbopend(unit, "$KVNZONE/x,y.bas", 3, "3R", st), sys::kFileMissing);  // a list that has no file
  EXPECT_EQ(sys::fb_open_count(), 0);
}

TEST(RecordLayouts, Normalisation) {
  std::string out;
  int reclen = 0;
  // Direct layouts merge neighbours of the same letter and yield the record length: three 4-byte
  // values make 12.
  EXPECT_EQ(sys::normalise_direct_layout("1R,1R,1I", out, reclen), 0);
  EXPECT_EQ(out, "002R 001I ");
  EXPECT_EQ(reclen, 12);
  // Sequential layouts keep their items apart, so the same text gives three items here.
  EXPECT_EQ(sys::normalise_sequential_layout("1R,1R,1I", out), 0);
  EXPECT_EQ(out, "001R 001R 001I ");
  EXPECT_EQ(sys::normalise_sequential_layout("001C 002C 001S ", out), 0);
  EXPECT_EQ(out, "001C 002C 001S ");
  // A count of 0 becomes 1. In the second item neither the x nor the 3 behind it counts, and R is
  // taken once.
  EXPECT_EQ(sys::normalise_sequential_layout("0C x3R", out), 0);
  EXPECT_EQ(out, "001C 001R ");
  EXPECT_EQ(sys::normalise_sequential_layout("3Q", out), sys::kBadFormat);
  EXPECT_EQ(sys::normalise_sequential_layout("1000I", out), sys::kTooLong);
  // Thirteen items are one too many; since nothing is merged here, repeating one letter is enough
  // to get there.
  EXPECT_EQ(sys::normalise_sequential_layout("C C C C C C C C C C C C C", out), sys::kTooLong);
  EXPECT_EQ(sys::normalise_direct_layout("D,2L,W,C", out, reclen), 0);
  // A letter without a count stands for one value. The sizes are D 8, L 1, W 2 and C 1, together
  // 13 bytes.
  EXPECT_EQ(reclen, 8 + 2 + 2 + 1);
  // Direct records have a fixed length, and a string's length varies, so S is accepted only in
  // sequential layouts.
  EXPECT_EQ(sys::normalise_direct_layout("1S", out, reclen), sys::kBadFormat);
}

}  // namespace

namespace {

class LayoutRecords : public RecordFiles {
 protected:
  // Appends a text record: status, two key characters, text.
  int append(int unit, const char* key, const std::string& text) {
    char status = ' ';
    const void* locs[] = {&status, &key[0], &key[1], text.c_str()};
    int n = 0, st = 0;
    sys::rwseq_write(unit, n, "001C 002C 001S ", st, locs);
    return st == 0 ? n : st;
  }
  // Reads record n with the given layout and changes text and key only on success. The buffer has
  // room for the longest string, 255 characters, and the NUL that the assignment to text relies
  // on.
  int read(int unit, int n, const char* layout, std::string& text, std::string& key) {
    char status = 0, k[2] = {0, 0};
    char buf[256];
    void* locs[] = {&status, &k[0], &k[1], buf};
    int st = 0;
    sys::rwseq_read(unit, n, layout, st, locs);
    if (st == 0) {
      text = buf;
      key = std::string(1, status) + k[0] + k[1];
    }
    return st;
  }
};

TEST_F(LayoutRecords, AppendReadAndRewrite) {
  int unit = 0, st = 1;
  sys::fbopens(unit, name("z.inf"), 2, st);
  // Brings each text to 80 characters and so reserves room for later rewrites; reading gives the
  // text back without this padding.
  const std::string pad(78, '\x01');
  EXPECT_EQ(append(unit, "PJ", "ab" + pad), 1);
  EXPECT_EQ(append(unit, "31", "cd" + pad), 2);
  EXPECT_EQ(append(unit, "32", "ef" + pad), 3);
  std::string text, key;
  EXPECT_EQ(read(unit, 2, "001C 002C 001S ", text, key), 0);
  EXPECT_EQ(text, "cd");
  EXPECT_EQ(key, " 31");
  EXPECT_EQ(read(unit, 2, "1C,2C,1S", text, key), sys::kBadFormat);  // compared as given

  int vs = 0;
  // The size of the last value: 80 characters and their length byte, without the three characters
  // of status and key.
  EXPECT_EQ(sys::rwseq_value_size(unit, 3, vs), 81);

  // Too long for record 3's space: refused, the record unchanged. (The records are on disk;
  // only the header waits for the close.)
  const std::string before = bytes("z.inf");
  char status = ' ';
  const std::string longer = std::string(81, 'y');
  int n = 3;
  const char k2[] = "33";
  const void* locs2[] = {&status, &k2[0], &k2[1], longer.c_str()};
  EXPECT_EQ(sys::rwseq_write(unit, n, "001C 002C 001S ", st, locs2), sys::kTooLong);

  // Same size: exactly the body is written, record 3 stays whole.
  const std::string same = std::string(80, 'z');
  const void* locs3[] = {&status, &k2[0], &k2[1], same.c_str()};
  n = 2;
  EXPECT_EQ(sys::rwseq_write(unit, n, "001C 002C 001S ", st, locs3), 0);
  EXPECT_EQ(read(unit, 3, "001C 002C 001S ", text, key), 0);
  EXPECT_EQ(text, "ef");
  EXPECT_EQ(read(unit, 2, "001C 002C 001S ", text, key), 0);
  EXPECT_EQ(text, same);
  EXPECT_EQ(key, " 33");
  ASSERT_EQ(sys::fb_close(unit), 0);
  const std::string after = bytes("z.inf");
  ASSERT_EQ(after.size(), before.size());
  // Each record is 4 bytes of record words, 16 of layout text, 3 characters, a length byte and 80
  // of text: 104 in total.
  const size_t rec2 = 160 + 104;
  // Covers record 1 and the first 20 bytes of record 2, its words and layout text. A rewrite
  // replaces values only, so these must not change; the file header is left out of the comparison.
  EXPECT_EQ(after.substr(160, rec2 + 4 + 16 - 160), before.substr(160, rec2 + 4 + 16 - 160));
  EXPECT_EQ(after.substr(rec2 + 104), before.substr(rec2 + 104));  // record 3 intact

  // A shorter text leaves a NUL after it and the old bytes behind.
  sys::fbopens(unit = 0, name("z.inf"), 3, st);
  const void* locs4[] = {&status, &k2[0], &k2[1], "q"};
  n = 1;
  EXPECT_EQ(sys::rwseq_write(unit, n, "001C 002C 001S ", st, locs4), 0);
  sys::fb_close(unit);
  const std::string third = bytes("z.inf");
  // The values start 20 bytes into the record. After the new key come the length byte 1, "q", the
  // NUL where 'b' stood, and the first byte of the old padding.
  EXPECT_EQ(third.substr(160 + 20, 7), std::string(" 33\x01q\0\x01", 7));
}

TEST_F(LayoutRecords, WriteErrors) {
  int unit = 0, st = 1;
  sys::fbopens(unit, name("w.inf"), 2, st);
  EXPECT_EQ(append(unit, "PJ", std::string(256, 'a')), sys::kTooLong);
  // Getting number 1 shows that the refused text of 256 characters left no record behind.
  EXPECT_EQ(append(unit, "PJ", std::string(255, 'a')), 1);
  std::string text, key;
  EXPECT_EQ(read(unit, 1, "001C 002C 001S ", text, key), 0);
  EXPECT_EQ(text.size(), 255u);
  EXPECT_EQ(read(unit, 2, "001C 002C 001S ", text, key), sys::kNotFound);
  // Records are numbered from 1. When writing, 0 means append, but when reading there is no such
  // record.
  EXPECT_EQ(read(unit, 0, "001C 002C 001S ", text, key), sys::kNotFound);
  std::int32_t v = 1;
  const void* locs[] = {&v};
  int n = 1;
  // A rewrite must keep the record's stored layout text, since values are put into the space laid
  // out by it.
  EXPECT_EQ(sys::rwseq_write(unit, n, "001I ", st, locs), sys::kMismatch);  // format text of another length
  EXPECT_EQ(sys::rwseq_write(unit, n, "001Q ", st, locs), sys::kBadFormat);
  sys::fb_close(unit);
  sys::fbopens(unit = 0, name("w.inf"), 1, st);
  n = 0;
  EXPECT_EQ(sys::rwseq_write(unit, n, "001I ", st, locs), sys::kWrongMode);
  sys::fb_close(unit);
  int d = 0;
  sys::fbopend(d, name("w.bas"), 2, "1I", st);
  // The numbered calls work on sequential files only, so a direct file is refused whatever its
  // mode.
  EXPECT_EQ(sys::rwseq_write(d, n, "001I ", st, locs), sys::kWrongMode);
  EXPECT_EQ(sys::rwseq_end(d, st), sys::kWrongMode);
}

TEST_F(LayoutRecords, BrokenChainsAreNotFollowed) {
  // Count 3, but the second record's body length runs past the end of the file.
  const std::string body = std::string("001I \0", 6) + le32(1);
  const std::string rec = le16(10) + le16(0) + body;
  std::string bad = rec;
  // Changes the low byte of the little-endian length. Only 10 bytes of body follow, so a length of
  // 112 points behind the end of the file.
  bad[0] = 0x70;  // body length 112
  box.write(box.zone() / "b.inf", header_bytes({.last = 160 + 28, .count = 3}) + rec + bad);
  int unit = 0, st = 1;
  sys::fbopens(unit, name("b.inf"), 1, st);
  ASSERT_EQ(st, 0);
  std::int32_t v = 0;
  void* locs[] = {&v};
  EXPECT_EQ(sys::rwseq_read(unit, 1, "001I ", st, locs), 0);
  EXPECT_EQ(sys::rwseq_read(unit, 2, "001I ", st, locs), sys::kReadError);
  // Record 3 can be reached only through the length in record 2, so it fails with the same status.
  EXPECT_EQ(sys::rwseq_read(unit, 3, "001I ", st, locs), sys::kReadError);
  EXPECT_EQ(sys::rwseq_end(unit, st), sys::kReadError);
  sys::fbrdn(unit, st);
  EXPECT_EQ(sys::fbrdn(unit, st), sys::kReadError);
  sys::fb_close(unit);

  // A format text without its NUL within the body, and a value past the body.
  const std::string nonul = le16(4) + le16(0) + "001I";
  box.write(box.zone() / "c.inf", header_bytes({.last = 160, .count = 1}) + nonul);
  sys::fbopens(unit = 0, name("c.inf"), 1, st);
  // The layout text is checked when the record is started, before a field is asked for.
  EXPECT_EQ(sys::fbrdn(unit, st), sys::kBadFormat);
  sys::fb_close(unit);
  // The layout text is complete, but only 2 of the integer's 4 bytes lie within the body. Starting
  // the record therefore works, and fetching the value is what fails.
  const std::string shortval = le16(8) + le16(0) + std::string("001I \0", 6) + "ab";
  box.write(box.zone() / "d.inf", header_bytes({.last = 160, .count = 1}) + shortval);
  sys::fbopens(unit = 0, name("d.inf"), 1, st);
  EXPECT_EQ(sys::fbrdn(unit, st), 0);
  EXPECT_EQ(sys::fbgeti(v), sys::kRecordFull);
  EXPECT_EQ(sys::rwseq_read(unit, 1, "001I ", st, locs), sys::kRecordFull);
  sys::fb_close(unit);
}

}  // namespace
