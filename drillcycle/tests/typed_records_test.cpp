/*
 * Compares the typed record routines with file images assembled separately from a format and lists
 * of raw 32-bit fields. For the puts, an ouv routine opens typed.dat in the sandbox's temporary
 * directory, the ecr routines fill it, fdclos ends it and the whole file is compared with the
 * image. For the gets the path is reversed: the image is written first, then read through the lir
 * routines, once in each byte order. The last test provokes failures and checks both the code
 * returned and that the file is left as it was.
 */
#include "drillcycle/typed_records.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "drillcycle/tests/drill_test_support.h"
#include "sys/status_codes.h"
#include "tests/support/record_image.h"

// The typed record files against direct record files built here byte by byte: what the put
// routines write, what the get routines read in either byte order, and the record layer's
// codes passed on.
namespace {

using drilltest::DrillTest;

// One field of a record: 'I' an int32, 'R' a float.
struct Field {
  // A label for the reader of the tables: direct_file encodes only the bits, so the column types
  // in an image come from the format string alone.
  char letter;
  // The raw pattern, so that integers and floats share one byte writer and compare exactly.
  std::uint32_t bits;
};
// The cast wraps modulo 2^32, which keeps the two's complement pattern: -8 becomes 0xFFFFFFF8.
Field I(std::int32_t v) { return {'I', static_cast<std::uint32_t>(v)}; }
Field R(float v) {
  std::uint32_t bits;
  // Copies the pattern without converting the value: 1.5 gives 0x3FC00000, where a cast would give
  // 1.
  std::memcpy(&bits, &v, 4);
  return {'R', bits};
}
// The largest int32 and the largest finite float, expected in each field of a record that was
// skipped over and never put.
constexpr std::uint32_t kFillI = 0x7FFFFFFF, kFillR = 0x7F7FFFFF;

// A direct record file of the normalised format and its records (4 bytes a value), as the
// record layer lays it out.
std::string direct_file(const std::string& format, const std::vector<std::vector<Field>>& records,
                        bool big = false) {
  // The record length comes from the first record, so all records of one image need the same
  // number of fields: nine fields give 36 bytes. An empty list gives length 0.
  testkit::DirectImage image(format, records.empty() ? 0 : 4 * static_cast<int>(records[0].size()), big);
  for (const auto& r : records) {
    std::string bytes;
    // The byte order applies inside each 4-byte value; the fields themselves stay in the order
    // listed.
    for (const Field& f : r) bytes += testkit::word_bytes(f.bits, 4, big);
    image.add(bytes);
  }
  return image.bytes();
}

// name() is the path handed to the open routines and bytes() reads that same file back, so a test
// must use both on typed.dat only.
class TypedRecords : public DrillTest {
 protected:
  std::string name() const { return (box.tmp() / "typed.dat").string(); }
  std::string bytes() const { return box.read(box.tmp() / "typed.dat"); }
};

TEST_F(TypedRecords, PutsWriteTheLayoutsByteForByte) {
  using Open = std::function<void(int&, const std::string&, int&)>;
  using Put = std::function<void(int)>;  // the puts on a unit, each status checked
  // The puts start from a status of -1, so a routine that forgot to set its status would fail here
  // too.
  const auto ok = [](int status) { EXPECT_EQ(status, 0); };
  struct Case {
    const char* what;
    Open open;
    Put puts;
    std::string format;
    std::vector<std::vector<Field>> records;
  } cases[] = {
      {"1R, record 2 left to its fill value",
       [](int& u, const std::string& n, int& s) { drillcycle::ouv1r(u, n, 2, s); },
       [&](int u) {
         int s = -1;
         drillcycle::ecr1r(u, 1, 1.5f, s);
         ok(s);
         // Going from record 1 straight to 3 skips record 2. The file must still hold three
         // records, the middle one carrying kFillR.
         drillcycle::ecr1r(u, 3, -2.0f, s);
         ok(s);
       },
       "001R ",
       {{R(1.5f)}, {{'R', kFillR}}, {R(-2.0f)}}},
      {"3R as an array and as three values",
       [](int& u, const std::string& n, int& s) { drillcycle::ouv3r(u, n, 2, s); },
       [&](int u) {
         int s = -1;
         const std::array<float, 3> v{1, 2, 3};
         drillcycle::ecr3r(u, 1, v, s);
         ok(s);
         // The values passed one by one must land in the same 12-byte layout as the array above.
         drillcycle::ecr3rx(u, 2, 4, 5, 6, s);
         ok(s);
       },
       "003R ",
       {{R(1), R(2), R(3)}, {R(4), R(5), R(6)}}},
      {"15R",
       [](int& u, const std::string& n, int& s) { drillcycle::ouvnr(15, u, n, 2, s); },
       [&](int u) {
         int s = -1;
         std::vector<float> v;
         // Quarters are exact in binary, from 0.25 up to 3.75, so the byte comparison is free of
         // rounding.
         for (int k = 1; k <= 15; ++k) v.push_back(static_cast<float>(k) / 4);
         drillcycle::ecrnr(15, u, 1, v, s);
         ok(s);
       },
       "015R ",
       {{R(0.25f), R(0.5f), R(0.75f), R(1), R(1.25f), R(1.5f), R(1.75f), R(2), R(2.25f), R(2.5f), R(2.75f),
         R(3), R(3.25f), R(3.5f), R(3.75f)}}},
      {"5R: the count in two columns",
       [](int& u, const std::string& n, int& s) { drillcycle::ouvnr(5, u, n, 2, s); },
       [&](int u) {
         int s = -1;
         // A single-digit count is edited to a width of two before the R is added, and the stored
         // format must still come out as 005R.
         const float v[5] = {9, 8, 7, 6, 5};
         drillcycle::ecrnr(5, u, 1, v, s);
         ok(s);
       },
       "005R ",
       {{R(9), R(8), R(7), R(6), R(5)}}},
      {"2I,7R",
       [](int& u, const std::string& n, int& s) { drillcycle::ouv2i7(u, n, 2, s); },
       [&](int u) {
         int s = -1;
         // The integers come first in the record and the reals after them, nine values in 36
         // bytes; the negative one at each end shows a swapped or shifted field.
         const std::array<std::int32_t, 2> i{7, -8};
         const std::array<float, 7> r{0.5f, 1, 2, 3, 4, 5, -6};
         drillcycle::ecr2i7(u, 1, i, r, s);
         ok(s);
       },
       "002I 007R ",
       {{I(7), I(-8), R(0.5f), R(1), R(2), R(3), R(4), R(5), R(-6)}}},
      {"1I, record 1 left to its fill value",
       [](int& u, const std::string& n, int& s) { drillcycle::ouv1i(u, n, 2, s); },
       [&](int u) {
         int s = -1;
         // The first put goes to record 2, so here the gap to fill lies at the start of the file.
         drillcycle::ecr1i(u, 2, 42, s);
         ok(s);
       },
       "001I ",
       {{{'I', kFillI}}, {I(42)}}},
      {"2I",
       [](int& u, const std::string& n, int& s) { drillcycle::ouv2i(u, n, 2, s); },
       [&](int u) {
         int s = -1;
         drillcycle::ecr2i(u, 1, std::array<std::int32_t, 2>{1, 2}, s);
         ok(s);
       },
       "002I ",
       {{I(1), I(2)}}},
      {"3I",
       [](int& u, const std::string& n, int& s) { drillcycle::ouv3i(u, n, 2, s); },
       [&](int u) {
         int s = -1;
         drillcycle::ecr3i(u, 1, std::array<std::int32_t, 3>{1, 2, 3}, s);
         ok(s);
       },
       "003I ",
       {{I(1), I(2), I(3)}}},
      {"4I",
       [](int& u, const std::string& n, int& s) { drillcycle::ouv4i(u, n, 2, s); },
       [&](int u) {
         int s = -1;
         drillcycle::ecr4i(u, 1, std::array<std::int32_t, 4>{-1, 2, -3, 4}, s);
         ok(s);
       },
       "004I ",
       {{I(-1), I(2), I(-3), I(4)}}},
      {"5I",
       [](int& u, const std::string& n, int& s) { drillcycle::ouv5i(u, n, 2, s); },
       [&](int u) {
         int s = -1;
         drillcycle::ecr5i(u, 1, std::array<std::int32_t, 5>{5, 4, 3, 2, 1}, s);
         ok(s);
       },
       "005I ",
       {{I(5), I(4), I(3), I(2), I(1)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // This text is no record file. Mode 2 has to replace it completely, as any byte left over
    // would break the comparison at the end.
    box.write(box.tmp() / "typed.dat", "an older file");
    int unit = 0, status = -1;
    c.open(unit, name(), status);
    ASSERT_EQ(status, 0);
    EXPECT_GT(unit, 0);
    c.puts(unit);
    // Closing first means the comparison does not depend on when the puts reach the disk.
    drillcycle::fdclos(unit, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(bytes(), direct_file(c.format, c.records));
  }
}

TEST_F(TypedRecords, GetsReadBothByteOrders) {
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "big-endian" : "little-endian");
    // A missed swap could not pass unnoticed: -5 is 0xFFFFFFFB, and with its bytes reversed it
    // would read as 0xFBFFFFFF.
    box.write(box.tmp() / "typed.dat",
              direct_file("002I 007R ",
                          {{I(3), I(-4), R(1), R(2), R(3), R(4), R(5), R(6), R(7)},
                           {I(-5), I(6), R(-1), R(0.5f), R(0), R(0), R(0), R(0), R(99999)}},
                          big));
    int unit = 0, status = -1;
    drillcycle::ouv2i7(unit, name(), 1, status);
    ASSERT_EQ(status, 0);
    std::array<std::int32_t, 2> ints{};
    std::array<float, 7> reals{};
    // Record 2 is read without reading record 1 first, which checks the direct positioning as well
    // as the fields.
    drillcycle::lir2i7(unit, 2, ints, reals, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ints, (std::array<std::int32_t, 2>{-5, 6}));
    EXPECT_EQ(reals, (std::array<float, 7>{-1, 0.5f, 0, 0, 0, 0, 99999}));
    // The file holds two records, so 3 is the first number past the end.
    drillcycle::lir2i7(unit, 3, ints, reals, status);
    EXPECT_EQ(status, sys::kNotFound);
    drillcycle::fdclos(unit, status);

    box.write(box.tmp() / "typed.dat", direct_file("015R ",
                                                   {{R(2), R(3), R(4), R(5), R(6), R(7), R(8), R(9), R(10),
                                                     R(11), R(12), R(13), R(14), R(15), R(16)}},
                                                   big));
    // The unit variable can be reused after fdclos, since each open assigns it afresh.
    drillcycle::ouvnr(15, unit, name(), 1, status);
    ASSERT_EQ(status, 0);
    std::array<float, 15> row{};
    drillcycle::lirnr(15, unit, 1, row, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(row[0], 2);
    EXPECT_EQ(row[14], 16);
    drillcycle::fdclos(unit, status);

    box.write(box.tmp() / "typed.dat", direct_file("003R ", {{R(1), R(2), R(3)}}, big));
    drillcycle::ouv3r(unit, name(), 1, status);
    float a = 0, b = 0, c = 0;
    drillcycle::lir3rx(unit, 1, a, b, c, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ((std::array<float, 3>{a, b, c}), (std::array<float, 3>{1, 2, 3}));
    drillcycle::fdclos(unit, status);
  }
}

TEST_F(TypedRecords, UpdatesKeepTheFilesByteOrder) {
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "big-endian" : "little-endian");
    box.write(box.tmp() / "typed.dat", direct_file("003I ", {{I(1), I(2), I(3)}}, big));
    int unit = 0, status = -1;
    // Mode 3 works on an existing file and allows both directions: the unit is written and then
    // read before it is closed.
    drillcycle::ouv3i(unit, name(), 3, status);
    ASSERT_EQ(status, 0);
    // Record 2 does not exist yet, so this put extends the file. 65536 is 0x00010000 and would
    // read as 256 in the wrong byte order.
    drillcycle::ecr3i(unit, 2, std::array<std::int32_t, 3>{-7, 8, 65536}, status);
    EXPECT_EQ(status, 0);
    std::array<std::int32_t, 3> back{};
    drillcycle::lir3i(unit, 1, back, status);
    EXPECT_EQ(back, (std::array<std::int32_t, 3>{1, 2, 3}));
    drillcycle::fdclos(unit, status);
    // The new record must use the order of the file it joins, so a big-endian file stays
    // big-endian throughout.
    EXPECT_EQ(bytes(), direct_file("003I ", {{I(1), I(2), I(3)}, {I(-7), I(8), I(65536)}}, big));
  }
}

TEST_F(TypedRecords, TheRecordLayersCodesArePassedOn) {
  // One file serves all the cases, which is why each case that opens it successfully also closes
  // it.
  box.write(box.tmp() / "typed.dat", direct_file("001R ", {{R(1)}}));
  struct Case {
    const char* what;
    std::function<int()> call;
    int status;
  } cases[] = {
      {"a missing file in mode 1",
       [&] {
         int u = 0, s = 0;
         drillcycle::ouv1r(u, (box.tmp() / "missing.dat").string(), 1, s);
         return s;
       },
       sys::kFileMissing},
      {"a count of 100 does not fit two digits",
       [&] {
         int u = 0, s = 0;
         // Mode 2 would replace the file, but the format is refused; the comparison after the loop
         // shows that the old content survives the failed open.
         drillcycle::ouvnr(100, u, name(), 2, s);
         return s;
       },
       sys::kBadFormat},
      {"a file of another layout",
       [&] {
         int u = 0, s = 0;
         drillcycle::ouv1i(u, name(), 1, s);
         return s;
       },
       sys::kMismatch},
      {"a record before the first",
       [&] {
         int u = 0, s = 0;
         float v = 0;
         drillcycle::ouv1r(u, name(), 1, s);
         drillcycle::lir1r(u, -1, v, s);
         // The close reports into u, so that s keeps the code of the read. The unit number is
         // passed by value and is not disturbed.
         drillcycle::fdclos(u, u);
         return s;
       },
       sys::kNotFound},
      {"a put in mode 1",
       [&] {
         int u = 0, s = 0;
         drillcycle::ouv1r(u, name(), 1, s);
         drillcycle::ecr1r(u, 1, 2.0f, s);
         drillcycle::fdclos(u, u);
         return s;
       },
       sys::kWrongMode},
      {"a unit that is not open",
       [&] {
         int s = 0;
         float v = 0;
         drillcycle::lir1r(5, 1, v, s);
         return s;
       },
       sys::kNotOpen},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.status) << c.what;
  // Neither the refused opens nor the put in mode 1 may have changed a byte.
  EXPECT_EQ(bytes(), direct_file("001R ", {{R(1)}}));
}

}  // namespace
