/*
 * Tests the record layer under the level loading: a byte order word followed by one-byte tags,
 * each with one or two four-byte values. Opening a binary stream for reading checks the word and
 * sets a swap flag shared by the process, which the record reader then relies on. The tests cover
 * both byte orders, the bytes written, the position after a failed read, refused files and the
 * entries that take fixed-length text fields. Expected bytes come from the fixture writer, so
 * reader and writer are checked against a separate source.
 */
#include "zlevel/level_stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/level_stream_fixtures.h"
#include "zlevel/tests/level_builders.h"

namespace {

using namespace zlevel;
using testkit::LevelStreamWriter;

class LevelStream : public ::testing::Test {
 protected:
  // The swap flag outlives a stream, so each test starts from a reset state.
  void SetUp() override { reset_level_stream(); }
  std::string file(const std::string& name = "ugv.bin") const { return dir.path(name).string(); }
  std::FILE* open_bytes(const std::string& bytes, const char* mode = "r+b") {
    dir.write("ugv.bin", bytes);
    return open_stream(file(), mode);
  }
  levels::ScratchDir dir;
};

TEST_F(LevelStream, EveryTagInBothByteOrders) {
  struct Case {
    char tag;
    std::function<void(LevelStreamWriter&)> write;
    // Values are listed in the order the reader returns them, which for 'c' and 'r' is the reverse
    // of the fixture's arguments: contour(3, 7) reads as 7 and 3.
    float v1, v2;  // v2 99.0: left as it was
  } cases[] = {
      {'b', [](LevelStreamWriter& w) { w.plunge(1.5f, -2.25f); }, 1.5f, -2.25f},
      {'p', [](LevelStreamWriter& w) { w.point(-1e6f, 3.0e-3f); }, -1e6f, 3.0e-3f},
      {'c', [](LevelStreamWriter& w) { w.contour(3, 7); }, 7.0f, 3.0f},
      {'r', [](LevelStreamWriter& w) { w.residual(-1, 123456); }, 123456.0f, -1.0f},
      {'d', [](LevelStreamWriter& w) { w.status(-2); }, -2.0f, 99.0f},
      {'m', [](LevelStreamWriter& w) { w.curve_end(5); }, 5.0f, 99.0f},
      {'e', [](LevelStreamWriter& w) { w.level_end(0.5f, -4); }, 0.5f, -4.0f},
      {'n', [](LevelStreamWriter& w) { w.level(-12.75f, 3); }, -12.75f, 3.0f},
      {'f', [](LevelStreamWriter& w) { w.tolerance(0.05f); }, 0.05f, 99.0f},
  };
  for (bool big : {false, true}) {
    LevelStreamWriter w(big);
    // All tags share one stream, so a record read with the wrong length would also upset those
    // after it.
    for (auto& c : cases) c.write(w);
    std::FILE* f = open_bytes(w.bytes());
    EXPECT_EQ(stream_swap_flag(), big ? 1 : 0);
    for (auto& c : cases) {
      char tag = 0;
      // 99 marks v2, so that a tag with one value can be seen to leave it untouched.
      float v1 = 0.0f, v2 = 99.0f;
      ASSERT_EQ(read_record(f, tag, v1, v2), 1) << c.tag << " big " << big;
      EXPECT_EQ(tag, c.tag);
      EXPECT_EQ(v1, c.v1) << c.tag << " big " << big;
      EXPECT_EQ(v2, c.v2) << c.tag << " big " << big;
    }
    char tag;
    float v1, v2;
    EXPECT_EQ(next_record(f, tag, v1, v2), RecordRead::kEndOfStream);
    std::fclose(f);
  }
}

TEST_F(LevelStream, WrittenRecordsAreTheProducersBytes) {
  std::FILE* f = open_stream(file(), "w+b");
  EXPECT_EQ(write_record(f, 'n', 10.5f, 3.7f), 1);
  // Whole-number fields drop the fraction toward zero, 2.9 to 2 and -2.9 to -2, and the tag 'd'
  // ignores its second value.
  EXPECT_EQ(write_record(f, 'c', 2.9f, -2.9f), 1);
  EXPECT_EQ(write_record(f, 'd', -1.0f, 55.0f), 1);
  EXPECT_EQ(write_record(f, 'p', 1.25f, -0.5f), 1);
  EXPECT_EQ(write_record(f, 'f', 0.02f, 8.0f), 1);
  // An unknown tag returns 0 and writes nothing, as the comparison of the whole file confirms.
  EXPECT_EQ(write_record(f, 'x', 1.0f, 2.0f), 0);
  // Values no int holds are stored at the end of the range instead of overflowing.
  EXPECT_EQ(write_record(f, 'm', 1e20f, 0.0f), 1);
  // Closing flushes the buffered bytes, so it must come before the file is read back.
  std::fclose(f);
  const std::string expected = LevelStreamWriter()
                                   .level(10.5f, 3)
                                   .contour(-2, 2)
                                   .status(-1)
                                   .point(1.25f, -0.5f)
                                   .tolerance(0.02f)
                                   .curve_end(2147483647)
                                   .bytes();
  EXPECT_EQ(dir.read("ugv.bin"), expected);
}

// The good start takes 4 bytes of word, 1 of tag and 8 of values, 13 in all. An unknown tag
// consumes its one byte, giving 14; a short record consumes what is there, so a tag and 5 bytes
// end at 19.
TEST_F(LevelStream, ReadingStopsAtAShortRecordOrAnUnknownTag) {
  const std::string start = LevelStreamWriter().level(1.0f).bytes();
  struct Case {
    std::string tail;
    RecordRead end;
    long position;  // where the stream is left
  } cases[] = {
      {"", RecordRead::kEndOfStream, 13},
      {"x" + LevelStreamWriter().point(1, 2).bytes().substr(4), RecordRead::kUnknownTag, 14},
      {std::string("p\x01\x02\x03\x04\x05", 6), RecordRead::kShortRecord, 19},
      {std::string("d\x01\x02", 3), RecordRead::kShortRecord, 16},
  };
  for (const Case& c : cases) {
    std::FILE* f = open_bytes(start + c.tail);
    char tag;
    float v1, v2;
    ASSERT_EQ(read_record(f, tag, v1, v2), 1);
    // Marks the outputs, since a failed read must leave tag and values as the caller had them.
    tag = '?';
    v1 = v2 = 42.0f;
    EXPECT_EQ(next_record(f, tag, v1, v2), c.end) << c.tail.size();
    EXPECT_EQ(std::ftell(f), c.position);
    EXPECT_EQ(tag, '?');
    EXPECT_EQ(v1, 42.0f);
    std::fclose(f);
  }
}

TEST_F(LevelStream, ByteOrderWordAndTheSwapFlag) {
  // Files shorter than the word read as no swap, and give no record.
  for (const std::string& bytes : {std::string(), std::string("\x00\x01", 2)}) {
    // A swapped stream is opened first to raise the flag; the 0 after the next opening then shows
    // that it was cleared and not merely unset.
    std::FILE* f = open_bytes(LevelStreamWriter(true).bytes());
    EXPECT_EQ(stream_swap_flag(), 1);
    std::fclose(f);
    f = open_bytes(bytes);
    EXPECT_EQ(stream_swap_flag(), 0);
    char tag;
    float v1, v2;
    EXPECT_EQ(next_record(f, tag, v1, v2), RecordRead::kEndOfStream);
    std::fclose(f);
  }
  // Other modes neither read nor write the word.
  std::FILE* f = open_stream(file("text.res"), "w+");
  std::fclose(f);
  EXPECT_EQ(dir.read("text.res"), "");
  f = open_stream(file("w.bin"), "w+b");
  std::fclose(f);
  EXPECT_EQ(dir.read("w.bin"), std::string("\x00\x01\x00\x00", 4));
}

// Neither a missing file nor a foreign word returns an error to the caller: open_stream ends the
// process with the same message for both. The child prints "opened" if the call does return, which
// would spoil the expected output.
TEST_F(LevelStream, UnopenableStreamsAndForeignWordsAreRefused) {
  struct Case {
    std::string bytes;  // empty: no file at all
    const char* mode;
  } cases[] = {
      {"", "r+b"},
      {std::string("\x01\x01\x00\x00", 4), "r+b"},
      {std::string("\x00\x00\x01\x01", 4) + "n", "r+b"},
      {"KRVN", "r+b"},
  };
  for (const Case& c : cases) {
    if (!c.bytes.empty()) dir.write("ugv.bin", c.bytes);
    const std::string name = c.bytes.empty() ? file("missing.bin") : file();
    auto r = testkit::run_in_child([&] {
      open_stream(name, c.mode);
      std::printf("opened\n");
    });
    EXPECT_EQ(r.status, 255) << c.bytes;
    EXPECT_EQ(r.out, "*** Cannot open file " + name + " in mode " + c.mode + ".\n");
  }
}

TEST_F(LevelStream, FixedFieldEntries) {
  // Trailing blanks, control characters and bytes above 127 are cut from the name.
  const std::string name = file() + "  \t\xc8  ";
  std::FILE* f = nullptr;
  // The name comes as a pointer and a length, without relying on a terminator. The argument after
  // the length selects writing with 1 and reading with 0.
  stream_open_f(name.data(), static_cast<int>(name.size()), 1, f);
  ASSERT_NE(f, nullptr);
  // Only the first character of the field is the tag, so "pxx" writes a point; the '?' below adds
  // nothing to the file.
  stream_write_f(f, "pxx", 3, 4.0f, 5.0f);
  stream_write_f(f, "?", 1, 4.0f, 5.0f);
  stream_close_f(f);
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(dir.read("ugv.bin"), LevelStreamWriter().point(4.0f, 5.0f).bytes());

  stream_open_f(name.data(), static_cast<int>(name.size()), 0, f);
  // The field is 3 long but the array 4: the tag is padded with blanks to "p  ", and the last '#'
  // shows that nothing is written past the field.
  char tag[4] = {'#', '#', '#', '#'};
  float v1 = 0.0f, v2 = 0.0f;
  int status = -7;
  EXPECT_EQ(stream_read_f(f, tag, 3, v1, v2, status), 1);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(std::string(tag, 4), "p  #");
  EXPECT_EQ(v1, 4.0f);
  EXPECT_EQ(v2, 5.0f);
  // At the end of the stream both the return value and the status become 0, replacing the 1 of the
  // read before.
  EXPECT_EQ(stream_read_f(f, tag, 3, v1, v2, status), 0);
  EXPECT_EQ(status, 0);
  stream_close_f(f);
}

}  // namespace
