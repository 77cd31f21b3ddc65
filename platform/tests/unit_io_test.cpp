// Numbered units: open statuses, sequential formatted and list-directed files, the segmented
// layout byte for byte, direct access, positioning, inquiries, and the ends of a program
// that does not handle an I/O error.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/unit_io.h"
#include "tests/support/child_process.h"
#include "tests/support/zone_sandbox.h"

namespace {

using platform::Access;
using platform::CloseStatus;
using platform::Form;
using platform::Handle;
using platform::OpenSpec;
using platform::OpenStatus;
using testkit::run_in_child;

// Connected units are state of the whole process, while GoogleTest builds a fresh fixture for each
// test. TearDown therefore closes what a test left open, while box_ still exists; a unit left
// connected would upset later tests, such as the one that expects free_unit() to give 3 at its
// start.
class Units : public ::testing::Test {
 protected:
  // A system name with '\' separators, as the expansion routines give them.
  std::string name(const std::string& leaf) const {
    std::string s = (box_.root() / leaf).string();
    for (char& c : s)
      if (c == '/') c = '\\';
    return s;
  }
  std::string bytes(const std::string& leaf) const { return box_.read(leaf); }
  void put(const std::string& leaf, const std::string& b) const { box_.write(leaf, b); }
  void TearDown() override { platform::close_all_units(); }

  testkit::ZoneSandbox box_;
};

const OpenSpec kUnf{OpenStatus::unknown, Access::sequential, Form::unformatted, 0};

// Builds the expected image of a segmented file: a leading 0x4B, the records as blocks of at most
// 128 bytes, and 0x82 at the end unless trailer is false. A block has the same byte before and
// after it: 0x81 for a full block with more to follow, otherwise the length of the record's last
// block. A record of 300 bytes becomes 128 + 128 + 44, framed by 0x81, 0x81 and 0x2C.
std::string seg(std::initializer_list<std::string> records, bool trailer = true) {
  std::string out = "\x4B";
  for (const std::string& r : records) {
    size_t done = 0;
    // Strictly greater, so a record of exactly 128 bytes is one closing block framed by 0x80, and
    // one of 256 is a 0x81 block and a 0x80 block, with no empty block after them.
    while (r.size() - done > 128) {
      out += '\x81';
      out += r.substr(done, 128);
      out += '\x81';
      done += 128;
    }
    // Between 0 and 128 bytes are left here, which fits one byte; an empty record gives two zero
    // bytes with nothing between them.
    char n = static_cast<char>(r.size() - done);
    out += n;
    out += r.substr(done);
    out += n;
  }
  if (trailer) out += '\x82';
  return out;
}

std::string le(float v) {
  std::string s(4, '\0');
  std::memcpy(s.data(), &v, 4);
  return s;
}
std::string le(int v) {
  std::string s(4, '\0');
  std::memcpy(s.data(), &v, 4);
  return s;
}

TEST_F(Units, OpenStatusesAndTheirRefusals) {
  put("there.txt", "x\r\n");
  struct Case {
    const char* leaf;
    OpenStatus status;
    int want;
    bool exists_after;
  };
  const Case cases[] = {
      {"there.txt", OpenStatus::old_file, 0, true},
      {"missing.txt", OpenStatus::old_file, platform::kIoErrOpen, false},
      {"there.txt", OpenStatus::new_file, platform::kIoErrOpen, true},
      {"fresh.txt", OpenStatus::new_file, 0, true},
      {"made.txt", OpenStatus::unknown, 0, true},
  };
  // Unit 10 serves all the rows. The close at the end is also reached after a refused open, where
  // it does no harm because closing an unconnected unit is no error.
  for (const Case& c : cases) {
    EXPECT_EQ(platform::open_unit(10, name(c.leaf), {c.status}, Handle::all), c.want) << c.leaf;
    EXPECT_EQ(platform::inquire_unit(10).connected, c.want == 0) << c.leaf;
    EXPECT_EQ(box_.exists(c.leaf), c.exists_after) << c.leaf;
    platform::close_unit(10);
  }
  EXPECT_EQ(platform::open_unit(10, "   ", {}, Handle::all), platform::kIoErrOpen);
  EXPECT_EQ(platform::open_unit(-3, name("a"), {}, Handle::all), platform::kIoErrNotConnected);
  EXPECT_EQ(platform::open_unit(10, name("d"), {OpenStatus::unknown, Access::direct}, Handle::all),
            platform::kIoErrOpen);  // direct access needs a record length
}

TEST_F(Units, OneFileOneUnit) {
  ASSERT_EQ(platform::open_unit(10, name("a.txt")), 0);
  // The same file again on its unit changes nothing; on another unit it is refused.
  EXPECT_EQ(platform::open_unit(10, name("a.txt"), {OpenStatus::old_file}, Handle::all), 0);
  EXPECT_EQ(platform::open_unit(11, name("A.TXT"), {}, Handle::all), platform::kIoErrOpen);
  // Another file on a connected unit closes the first one.
  ASSERT_EQ(platform::write_fmt(10, "(A)", {"kept"}), 0);
  // No close_unit comes before the bytes are compared: opening b.txt must itself finish a.txt and
  // put its line on disk.
  ASSERT_EQ(platform::open_unit(10, name("b.txt")), 0);
  EXPECT_EQ(bytes("a.txt"), "kept\r\n");
  EXPECT_EQ(platform::inquire_unit(10).name, name("b.txt"));
}

TEST_F(Units, InquiriesAndTheFreeUnit) {
  put("x.dat", "");
  // The search gives the lowest free number from 3 up: 3 at first, 5 while 3 and 4 are connected,
  // and 3 again once that unit is closed.
  EXPECT_EQ(platform::free_unit(), 3);
  ASSERT_EQ(platform::open_unit(3, name("x.dat")), 0);
  ASSERT_EQ(platform::open_unit(4, name("y.dat")), 0);
  EXPECT_EQ(platform::free_unit(), 5);
  platform::NameInquiry q = platform::inquire_name(name("X.DAT"));  // without regard to case
  EXPECT_TRUE(q.exists);
  EXPECT_TRUE(q.connected);
  EXPECT_EQ(q.unit, 3);
  q = platform::inquire_name(name("none.dat"));
  EXPECT_FALSE(q.exists);
  EXPECT_FALSE(q.connected);
  EXPECT_TRUE(platform::inquire_unit(0).connected);  // standard error
  EXPECT_FALSE(platform::inquire_unit(5).connected);
  platform::close_unit(3);
  EXPECT_FALSE(platform::inquire_name(name("x.dat")).connected);
  EXPECT_EQ(platform::free_unit(), 3);
}

TEST_F(Units, TextFilesAreWrittenWithCrLfAndReadWithEither) {
  ASSERT_EQ(platform::open_unit(10, name("t.txt"), {OpenStatus::new_file}), 0);
  // The widths are 10, 10, 10 and 6, so this line has 36 characters. The slash in (I2/I2) further
  // down ends a record, which makes two lines of one write.
  ASSERT_EQ(platform::write_fmt(10, "(F10.2,2I10,I6)", {2.0f, 0, 0, 0}), 0);
  ASSERT_EQ(platform::write_list(10, {"tx=  ", 1.5f, 2, -0.25}), 0);
  ASSERT_EQ(platform::write_fmt(10, "(I2/I2)", {1, 2}), 0);
  platform::close_unit(10);
  EXPECT_EQ(bytes("t.txt"), "      2.00         0         0     0\r\n tx=  1.5 2 -0.25\r\n 1\r\n 2\r\n");

  // Three records with three endings: LF, CR LF and none. The list read uses up the first record,
  // and the six-character text shows that shorter lines are padded with blanks.
  put("lf.txt", "  1.5 2\nabc\r\nlast");
  ASSERT_EQ(platform::open_unit(11, name("lf.txt"), {OpenStatus::old_file}), 0);
  float x = 0;
  int n = 0;
  char line[6];
  ASSERT_EQ(platform::read_list(11, {x, n}), 0);
  EXPECT_EQ(x, 1.5f);
  EXPECT_EQ(n, 2);
  ASSERT_EQ(platform::read_fmt(11, "(A)", {std::span<char>(line)}), 0);
  EXPECT_EQ(std::string(line, 6), "abc   ");
  ASSERT_EQ(platform::read_fmt(11, "(A)", {std::span<char>(line)}), 0);
  EXPECT_EQ(std::string(line, 6), "last  ");  // a last line without a line end is a record
  EXPECT_EQ(platform::read_fmt(11, "(A)", {std::span<char>(line)}, Handle::all), platform::kIoEnd);
  EXPECT_EQ(platform::read_fmt(11, "(A)", {std::span<char>(line)}, Handle::end), platform::kIoEnd);
}

TEST_F(Units, ReadToTheEndThenBackspaceAppends) {
  struct Case {
    const char* before;
    const char* after;
  };
  // The appended line ends with CR LF even in a file that uses LF, whose old lines stay as they
  // are. A last line without an end is completed first, so that "d" does not join "c".
  const Case cases[] = {
      {"a\r\nb\r\nc\r\n", "a\r\nb\r\nc\r\nd\r\n"},
      {"a\r\nb\r\nc", "a\r\nb\r\nc\r\nd\r\n"},  // the last line had no line end
      {"a\nb\n", "a\nb\nd\r\n"},
      {"", "d\r\n"},
  };
  for (const Case& c : cases) {
    put("log.txt", c.before);
    ASSERT_EQ(platform::open_unit(10, name("log.txt")), 0);
    std::string line(80, ' ');
    while (platform::read_fmt(10, "(a)", {line}, Handle::all) == 0) {
    }
    // The failed read left the unit behind the end of the file. This step goes back over that end
    // only, not over the last line, and the write then appends.
    ASSERT_EQ(platform::backspace_unit(10), 0);
    ASSERT_EQ(platform::write_fmt(10, "(A)", {"d"}), 0);
    platform::close_unit(10);
    EXPECT_EQ(bytes("log.txt"), c.after) << c.before;
  }
}

TEST_F(Units, BackspaceAndRewindOnTextFiles) {
  put("r.txt", "one\r\ntwo\nthree\r\n");
  ASSERT_EQ(platform::open_unit(10, name("r.txt")), 0);
  std::string s(5, ' ');
  ASSERT_EQ(platform::read_fmt(10, "(A)", {s}), 0);
  ASSERT_EQ(platform::read_fmt(10, "(A)", {s}), 0);
  ASSERT_EQ(platform::backspace_unit(10), 0);
  ASSERT_EQ(platform::read_fmt(10, "(A)", {s}), 0);
  EXPECT_EQ(s, "two  ");
  ASSERT_EQ(platform::rewind_unit(10), 0);
  ASSERT_EQ(platform::backspace_unit(10), 0);  // nothing before the first record
  ASSERT_EQ(platform::read_fmt(10, "(A)", {s}), 0);
  EXPECT_EQ(s, "one  ");
  // A write in the middle makes that record the last one of the file.
  ASSERT_EQ(platform::write_fmt(10, "(A)", {"new"}), 0);
  platform::close_unit(10);
  EXPECT_EQ(bytes("r.txt"), "one\r\nnew\r\n");
}

TEST_F(Units, ListDirectedReadsRunOverLinesAndIgnoreTheRest) {
  put("l.txt", "1\n 2.5 , 3 tail\n4 5\n");
  ASSERT_EQ(platform::open_unit(10, name("l.txt")), 0);
  int a = 0;
  float b = 0;
  double c = 0;
  ASSERT_EQ(platform::read_list(10, {a, b}), 0);  // "1" then "2.5" on the next line
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2.5f);
  ASSERT_EQ(platform::read_list(10, {c}), 0);  // the rest of line 2 was skipped
  EXPECT_EQ(c, 4.0);
  int d[3] = {0, 0, 0};
  EXPECT_EQ(platform::read_list(10, {std::span<int>(d)}, Handle::all), platform::kIoEnd);
}

TEST_F(Units, SegmentedLayoutByteForByte) {
  std::string r128(128, 'b'), r129(129, 'c'), r256(256, 'd');
  ASSERT_EQ(platform::open_unit(45, name("p.bin"), {OpenStatus::new_file, Access::sequential,
                                                    Form::unformatted}),
            0);
  ASSERT_EQ(platform::write_unf(45, {99999.0f, 99999.0f, 99999.0f}), 0);
  ASSERT_EQ(platform::write_unf(45, {r128}), 0);
  ASSERT_EQ(platform::write_unf(45, {r129}), 0);
  ASSERT_EQ(platform::write_unf(45, {r256}), 0);
  ASSERT_EQ(platform::write_unf(45, {}), 0);
  platform::close_unit(45);
  std::string p = le(99999.0f);
  // The image is written out by hand here, and the comparison with seg() below then vouches for
  // the helper in the other tests. "c\x01" is a literal of its own because c is a hex digit:
  // "\x01c" would be read as a single escape. The two zero bytes come from a std::string, since a
  // zero byte in a literal would end the text when it is converted.
  std::string want = "\x4B\x0C" + p + p + p + "\x0C" + "\x80" + r128 + "\x80" + "\x81" +
                     r129.substr(0, 128) + "\x81\x01" + "c\x01" + "\x81" + r256.substr(0, 128) +
                     "\x81\x80" + r256.substr(128) + "\x80" + std::string(2, '\0') + "\x82";
  EXPECT_EQ(bytes("p.bin"), want);
  EXPECT_EQ(want, seg({p + p + p, r128, r129, r256, ""}));

  // Read back: fewer items skip the rest of a record, more items are an error.
  ASSERT_EQ(platform::open_unit(13, name("p.bin"), kUnf), 0);
  float x = 0;
  std::string got(129, ' ');
  // One value of the three is taken and the other eight bytes are skipped; the empty item list
  // after it passes over the whole record of 128 bytes.
  ASSERT_EQ(platform::read_unf(13, {x}), 0);
  EXPECT_EQ(x, 99999.0f);
  ASSERT_EQ(platform::read_unf(13, {}), 0);
  ASSERT_EQ(platform::read_unf(13, {got}), 0);
  EXPECT_EQ(got, r129);
  std::string r257(257, ' ');
  // 257 bytes are asked of the record of 256. The failed read still uses the record up, as the
  // next read finds the empty one.
  EXPECT_EQ(platform::read_unf(13, {r257}, Handle::all),
            platform::kIoErrRecordEnd);
  std::string none;
  ASSERT_EQ(platform::read_unf(13, {none}), 0);  // the empty record
  EXPECT_EQ(platform::read_unf(13, {x}, Handle::all), platform::kIoEnd);
  platform::close_unit(13);
  EXPECT_EQ(bytes("p.bin"), want);  // a unit only read is never changed
}

TEST_F(Units, SegmentedBackspaceRewindAndAppend) {
  put("s.bin", seg({le(1), std::string(300, 'x'), le(3)}));
  ASSERT_EQ(platform::open_unit(13, name("s.bin"), kUnf), 0);
  int v = 0;
  std::string big(300, ' ');
  ASSERT_EQ(platform::read_unf(13, {v}), 0);
  ASSERT_EQ(platform::read_unf(13, {big}), 0);
  ASSERT_EQ(platform::backspace_unit(13), 0);  // back over the three blocks of record 2
  ASSERT_EQ(platform::backspace_unit(13), 0);
  // Two steps back from behind record 2 lead to the start of record 1, so a step counts records
  // and not blocks.
  ASSERT_EQ(platform::read_unf(13, {v}), 0);
  EXPECT_EQ(v, 1);
  ASSERT_EQ(platform::read_unf(13, {}), 0);
  ASSERT_EQ(platform::read_unf(13, {v}), 0);
  EXPECT_EQ(v, 3);
  EXPECT_EQ(platform::read_unf(13, {v}, Handle::all), platform::kIoEnd);
  ASSERT_EQ(platform::backspace_unit(13), 0);  // after the end: a write appends
  ASSERT_EQ(platform::write_unf(13, {4}), 0);
  platform::close_unit(13);
  // Just one 0x82 is expected: the new record takes the place of the old trailer, and a trailer
  // follows it again.
  EXPECT_EQ(bytes("s.bin"), seg({le(1), std::string(300, 'x'), le(3), le(4)}));

  ASSERT_EQ(platform::open_unit(13, name("s.bin"), kUnf), 0);
  ASSERT_EQ(platform::read_unf(13, {v}), 0);
  // The write lands right after record 1, so the 300 bytes, 3 and 4 are gone, and the rewound unit
  // reads 1 and then 7.
  ASSERT_EQ(platform::write_unf(13, {7}), 0);  // the file now ends after this record
  ASSERT_EQ(platform::rewind_unit(13), 0);
  ASSERT_EQ(platform::read_unf(13, {v}), 0);
  ASSERT_EQ(platform::read_unf(13, {v}), 0);
  EXPECT_EQ(v, 7);
  platform::close_unit(13);
  EXPECT_EQ(bytes("s.bin"), seg({le(1), le(7)}));
}

TEST_F(Units, SegmentedFilesThatAreNotWhatTheyClaim) {
  struct Case {
    const char* what;
    std::string file;
    int first_read;
  };
  // An empty file and a bare header count as files without records, and a missing trailer does not
  // spoil the record before it. Among the layout errors, "cut block" promises 4 bytes and holds 2,
  // the length 0x90 is above the largest one, 0x80, and in the last row 0x81 promises another
  // block where the trailer stands.
  const Case cases[] = {
      {"empty", "", platform::kIoEnd},
      {"header only", "\x4B", platform::kIoEnd},
      {"no trailer", seg({le(1)}, false), 0},
      {"wrong first byte", "\x4C\x04" + le(1) + "\x04\x82", platform::kIoErrLayout},
      {"cut block", "\x4B\x04\x01\x02", platform::kIoErrLayout},
      {"length bytes differ", "\x4B\x04" + le(1) + "\x05\x82", platform::kIoErrLayout},
      {"bad length", "\x4B\x90" + std::string(0x92, 'x'), platform::kIoErrLayout},
      {"continued then trailer", "\x4B\x81" + std::string(128, 'x') + "\x81\x82",
       platform::kIoErrLayout},
  };
  for (const Case& c : cases) {
    put("bad.bin", c.file);
    // The open succeeds in all the rows; a bad layout is reported by the first read.
    ASSERT_EQ(platform::open_unit(13, name("bad.bin"), kUnf), 0);
    int v = 0;
    EXPECT_EQ(platform::read_unf(13, {v}, Handle::all), c.first_read) << c.what;
    platform::close_unit(13);
    EXPECT_EQ(bytes("bad.bin"), c.file) << c.what;  // only read: left as it was
  }
}

TEST_F(Units, TrailerAtTheImplicitCloseAtExit) {
  const std::string read_only = seg({le(5)}, false);
  put("read.bin", read_only);
  // The child returns without closing its units, so the finished files found afterwards are the
  // work of the close at exit.
  auto r = run_in_child([&] {
    platform::open_unit(11, name("out.bin"), {OpenStatus::new_file, Access::sequential,
                                              Form::unformatted});
    platform::write_unf(11, {1.5f, 0});
    platform::open_unit(12, name("out.txt"));
    platform::write_fmt(12, "(A)", {"line"});
    platform::open_unit(13, name("empty.bin"), kUnf);
    platform::open_unit(14, name("read.bin"), kUnf);
    int v;
    platform::read_unf(14, {v});
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(bytes("out.bin"), seg({le(1.5f) + le(0)}));
  EXPECT_EQ(bytes("out.txt"), "line\r\n");
  EXPECT_EQ(bytes("empty.bin"), "\x4B\x82");  // created by the open: a valid empty file
  EXPECT_EQ(bytes("read.bin"), read_only);     // only read: no trailer added
}

TEST_F(Units, LargeFilesAcrossTheCachePages) {
  // Lines and records of many lengths, so that they straddle the runtime's file pages.
  auto text_of = [](int i) { return std::string(static_cast<size_t>(i * 7919 % 150), 'a' + i % 26); };
  // text_of runs through all the lengths from 0 to 149, as 7919 % 150 is 119 and shares no factor
  // with 150: 0, 119, 88 and so on. Its texts hold no blanks, so trimming the padded line gives
  // them back.
  const int lines = 6000;
  ASSERT_EQ(platform::open_unit(10, name("big.txt")), 0);
  for (int i = 0; i < lines; ++i) ASSERT_EQ(platform::write_fmt(10, "(I6,A)", {i, text_of(i)}), 0);
  ASSERT_EQ(platform::rewind_unit(10), 0);
  std::string line(200, ' ');
  for (int i = 0; i < lines; ++i) {
    int n = -1;
    ASSERT_EQ(platform::read_fmt(10, "(I6,A)", {n, line}), 0);
    ASSERT_EQ(n, i);
    // For an empty text find_last_not_of gives npos, and npos + 1 wraps to 0, so the comparison is
    // with an empty string.
    ASSERT_EQ(line.substr(0, line.find_last_not_of(' ') + 1), text_of(i)) << i;
  }
  for (int i = lines - 1; i >= lines - 700; --i) {  // back across a page boundary or two
    ASSERT_EQ(platform::backspace_unit(10), 0);
    int n = -1;
    ASSERT_EQ(platform::read_fmt(10, "(I6)", {n}), 0);
    ASSERT_EQ(n, i);
    ASSERT_EQ(platform::backspace_unit(10), 0);
  }
  ASSERT_EQ(platform::write_fmt(10, "(A)", {"cut here"}), 0);
  platform::close_unit(10);
  std::string all = bytes("big.txt");
  EXPECT_EQ(all.substr(all.size() - 10), "cut here\r\n");
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), lines - 700 + 1);

  const int records = 3000;
  ASSERT_EQ(platform::open_unit(11, name("big.bin"), kUnf), 0);
  // With its integer a record has 35 to 271 bytes, so it takes one to three blocks.
  for (int i = 0; i < records; ++i) ASSERT_EQ(platform::write_unf(11, {i, text_of(i) + text_of(i + 1)}), 0);
  ASSERT_EQ(platform::rewind_unit(11), 0);
  for (int i = 0; i < records; ++i) {
    int n = -1;
    ASSERT_EQ(platform::read_unf(11, {n}), 0);
    ASSERT_EQ(n, i);
  }
  for (int i = records - 1; i >= 0; --i) {
    ASSERT_EQ(platform::backspace_unit(11), 0);
    int n = -1;
    std::string t(text_of(i).size() + text_of(i + 1).size(), ' ');
    ASSERT_EQ(platform::read_unf(11, {n, t}), 0);
    ASSERT_EQ(n, i);
    ASSERT_EQ(t, text_of(i) + text_of(i + 1));
    ASSERT_EQ(platform::backspace_unit(11), 0);
  }
  platform::close_unit(11);
  EXPECT_EQ(bytes("big.bin").back(), '\x82');

  ASSERT_EQ(platform::open_unit(12, name("big.dir"), {OpenStatus::unknown, Access::direct, Form::unformatted, 12}), 0);
  // The highest record is written first and the others fill places below it, with gaps of six
  // records between them. Two values take 8 of the 12 bytes, so the size of 36000 checked at the
  // end holds only if record 3000 is filled up to its full length.
  for (int i = records; i >= 1; i -= 7) ASSERT_EQ(platform::write_rec(12, i, {i, 0.5f * i}), 0);
  for (int i = records; i >= 1; i -= 7) {
    int n = 0;
    float f = 0;
    ASSERT_EQ(platform::read_rec(12, i, {n, f}), 0);
    ASSERT_EQ(n, i);
    ASSERT_EQ(f, 0.5f * i);
  }
  platform::close_unit(12);
  EXPECT_EQ(bytes("big.dir").size(), 12u * records);
}

TEST_F(Units, DirectAccessRecords) {
  OpenSpec direct{OpenStatus::new_file, Access::direct, Form::by_access, 12};
  ASSERT_EQ(platform::open_unit(40, name("dega.new"), direct), 0);
  // Record 2 is written before record 1, and its two values leave 4 of the 12 bytes over, which
  // are filled with zeros.
  ASSERT_EQ(platform::write_rec(40, 2, {1.0f, 2.0f}), 0);
  ASSERT_EQ(platform::write_rec(40, 1, {3, 4.0f, 5.0f}), 0);
  // Two doubles need 16 bytes and the record holds 12. The refused writes leave no trace: the file
  // compared below has just 24 bytes.
  EXPECT_EQ(platform::write_rec(40, 3, {1.0, 2.0}, Handle::all), platform::kIoErrRecordEnd);
  EXPECT_EQ(platform::write_rec(40, 0, {1}, Handle::all), platform::kIoErrRecordNumber);
  float a = 0, b = 0;
  int i = 0;
  ASSERT_EQ(platform::read_rec(40, 2, {a, b}), 0);
  EXPECT_EQ(a, 1.0f);
  EXPECT_EQ(b, 2.0f);
  ASSERT_EQ(platform::read_rec(40, 1, {i}), 0);
  EXPECT_EQ(i, 3);
  // Reading past the last record is an error in the record number here, not an end of file.
  EXPECT_EQ(platform::read_rec(40, 3, {a}, Handle::all), platform::kIoErrRecordNumber);
  EXPECT_EQ(platform::rewind_unit(40, Handle::all), platform::kIoErrAccess);
  EXPECT_EQ(platform::read_unf(40, {a}, Handle::all), platform::kIoErrAccess);
  platform::close_unit(40);
  EXPECT_EQ(bytes("dega.new"), le(3) + le(4.0f) + le(5.0f) + le(1.0f) + le(2.0f) + le(0));

  // A record far out leaves zero records before it.
  ASSERT_EQ(platform::open_unit(12, name("kvndv3.tmp"), {OpenStatus::unknown, Access::direct,
                                                         Form::unformatted, 8}),
            0);
  ASSERT_EQ(platform::write_rec(12, 40000, {1.0f, 2.0f}), 0);
  ASSERT_EQ(platform::read_rec(12, 39999, {a, b}), 0);
  EXPECT_EQ(a, 0.0f);
  platform::close_unit(12, CloseStatus::remove);
  EXPECT_FALSE(box_.exists("kvndv3.tmp"));
}

TEST_F(Units, StatementsOnTheWrongKindOfUnit) {
  ASSERT_EQ(platform::open_unit(10, name("f.txt")), 0);
  ASSERT_EQ(platform::open_unit(11, name("u.bin"), kUnf), 0);
  int v = 0;
  EXPECT_EQ(platform::read_unf(10, {v}, Handle::all), platform::kIoErrAccess);
  EXPECT_EQ(platform::write_rec(10, 1, {v}, Handle::all), platform::kIoErrAccess);
  EXPECT_EQ(platform::read_list(11, {v}, Handle::all), platform::kIoErrAccess);
  EXPECT_EQ(platform::write_fmt(11, "(I3)", {v}, Handle::all), platform::kIoErrAccess);
  EXPECT_EQ(platform::read_fmt(platform::kConsoleUnit, "(I3)", {v}, Handle::all),
            platform::kIoErrAccess);
  // An end of file handled alone still lets an error through, and the reverse.
  EXPECT_EQ(platform::read_list(10, {v}, Handle::end), platform::kIoEnd);
  EXPECT_EQ(platform::read_list(12, {v}, Handle::error), platform::kIoErrNotConnected);
}

TEST_F(Units, AFileThatCannotBeWrittenIsReadOnly) {
  // The content is put in place before the mode becomes 0444. Mode 0755 on the root lets a child
  // without root rights still enter the folder.
  put("ro.txt", "5\r\n");
  ::chmod(box_.root().c_str(), 0755);
  ::chmod((box_.root() / "ro.txt").c_str(), 0444);
  // Root writes any file: the child gives its rights up first.
  auto r = testkit::run_in_child([&] {
    testkit::give_up_root();
    int v = 0;
    int opened = platform::open_unit(10, name("ro.txt"), {OpenStatus::old_file});
    int read = platform::read_list(10, {v});
    int wrote = platform::write_list(10, {v}, Handle::all);
    // The checks are made in the parent, so the child hands its results over as text; the last
    // figure is 1 when the write was refused.
    std::printf("%d %d %d %d", opened, read, v, wrote == platform::kIoErrAccess);
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "0 0 5 1");
}

TEST_F(Units, UnhandledOutcomesEndTheProgramWithStatus1) {
  put("one.txt", "1\r\n");
  struct Case {
    const char* what;
    std::function<void()> body;
    const char* message;
  };
  // These calls pass no Handle argument, so the one that fails ends the program. A null message
  // means that only the beginning of the error text is checked.
  const Case cases[] = {
      {"a unit never opened", [] { int v; platform::read_list(10, {v}); },
       "I/O error on unit 10: the unit is not connected\n"},
      {"a write on a unit never opened", [] { platform::write_fmt(10, "(I3)", {1}); },
       "I/O error on unit 10: the unit is not connected\n"},
      {"an end of file",
       [&] {
         platform::open_unit(10, name("one.txt"));
         int v;
         platform::read_list(10, {v});
         platform::read_list(10, {v});
       },
       nullptr},
      {"a bad value",
       [&] {
         platform::open_unit(10, name("one.txt"));
         std::string s = "x";
         platform::read_internal("abc", "(I3)", {platform::InItem(s)});
       },
       nullptr},
      {"an open of a missing file",
       [&] { platform::open_unit(10, name("none.txt"), {OpenStatus::old_file}); }, nullptr},
  };
  for (const Case& c : cases) {
    // The typed line is there for a prompt to read, if there were one; the empty output shows that
    // none was made.
    auto r = run_in_child(c.body, "typed file name\n");
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, "") << c.what;  // never a prompt for a file name
    if (c.message != nullptr) {
      EXPECT_EQ(r.err, c.message) << c.what;
    }
    EXPECT_EQ(r.err.rfind("I/O error on ", 0), 0u) << c.what << ": " << r.err;
  }
}

TEST_F(Units, ConsoleUnitsWriteLines) {
  auto r = run_in_child([] {
    // List-directed output adds its own blank, so this text starts with two on the console, while
    // the formatted line has only the blank of its text.
    platform::write_list(platform::kConsoleUnit, {" *** The following error(s) occurred ***"});
    platform::write_fmt(platform::kConsoleUnit, "(A,I4)", {" Error number ", 7});
    // No blank is put between a text and the number after it, but two numbers are kept apart by
    // one.
    platform::write_list(platform::kErrorUnit, {"x=", 0.02f, 200});
  });
  EXPECT_EQ(r.out, "  *** The following error(s) occurred ***\n Error number    7\n");
  EXPECT_EQ(r.err, " x=0.02 200\n");
}

TEST_F(Units, CloseWithDeleteAndNamesWithBackslashes) {
  ASSERT_EQ(platform::open_unit(10, name("rayon")), 0);
  ASSERT_EQ(platform::write_list(10, {2.5f}), 0);
  ASSERT_EQ(platform::close_unit(10), 0);
  // This spelling must find the file created as rayon, and the delete through the same unit then
  // removes that file.
  ASSERT_EQ(platform::open_unit(10, name("RAYON"), {OpenStatus::old_file}), 0);
  float r = 0;
  ASSERT_EQ(platform::read_list(10, {r}), 0);
  EXPECT_EQ(r, 2.5f);
  ASSERT_EQ(platform::close_unit(10, CloseStatus::remove), 0);
  EXPECT_FALSE(box_.exists("rayon"));
  EXPECT_EQ(platform::close_unit(10), 0);  // closing an unconnected unit is no error
}

}  // namespace
