// List-directed input and output: the value forms, separators, null values, repeat counts,
// and the one real format of the output, which reads back to the same value.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/list_directed.h"
#include "platform/unit_io.h"

namespace {

using platform::Handle;

TEST(ListWrite, RealFormat) {
  struct Case {
    double v;
    bool single;
    const char* want;
  };
  const Case cases[] = {
      {0.0, true, "0.0"},       {-0.0, true, "-0.0"},         {1.5, true, "1.5"},
      {100.0, true, "100.0"},   {0.1, true, "0.1"},           {0.1, false, "0.1"},
      {0.0001, true, "0.0001"}, {0.00001, true, "1.0E-05"},   {-2.5e-7, true, "-2.5E-07"},
      {1e15, false, "1000000000000000.0"}, {1e16, false, "1.0E+16"}, {1e20, true, "1.0E+20"},
      {123456789.0, true, "123456790.0"}, {1.0 / 3, false, "0.3333333333333333"},
      {1e300, false, "1.0E+300"}, {HUGE_VAL, true, "Infinity"}, {-HUGE_VAL, false, "-Infinity"},
      {NAN, true, "NaN"},
  };
  for (const Case& c : cases) {
    std::string got = c.single ? platform::list_real(static_cast<float>(c.v)) : platform::list_real(c.v);
    EXPECT_EQ(got, c.want) << c.v;
  }
}

TEST(ListWrite, RecordsBeginWithOneBlankAndTextsStandAsTheyAre) {
  struct Case {
    std::string got, want;
  };
  std::string nuls(80, '\0');
  const float row[3] = {1, 2, 3};
  const Case cases[] = {
      {platform::list_record({}), " "},
      {platform::list_record({1, 2, -3}), " 1 2 -3"},
      {platform::list_record({0.02f, 200}), " 0.02 200"},
      {platform::list_record({"tx=  ", 1.5f}), " tx=  1.5"},
      {platform::list_record({2.5f, "   outil.zma"}), " 2.5   outil.zma"},
      {platform::list_record({"a", "b"}), " ab"},
      {platform::list_record({std::span<const float>(row)}), " 1.0 2.0 3.0"},
      {platform::list_record({std::string_view(nuls)}), " " + nuls},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(ListRead, ValueFormsAndSeparators) {
  struct Case {
    const char* text;
    int n;  // values expected before the rest is left alone
    float want[4];
  };
  const Case cases[] = {
      {"1 2 3 4", 4, {1, 2, 3, 4}},
      {"1,2,3,4", 4, {1, 2, 3, 4}},
      {" 1 , 2 ,3,  4 trailing words", 4, {1, 2, 3, 4}},
      {"1.5e1 2d0 -3.Q0 .5", 4, {15, 2, -3, 0.5f}},
      {"1.0+1 2-1 +3 -4", 4, {10, 0.2f, 3, -4}},
      {"2*7 2*8", 4, {7, 7, 8, 8}},
      {"1,,3,4", 4, {1, -1, 3, 4}},       // a null value keeps the item
      {",2,3,4", 4, {-1, 2, 3, 4}},       // a comma first is a null value too
      {"2*,3,4", 4, {-1, -1, 3, 4}},
      {"1 2 / 9 9", 4, {1, 2, -1, -1}},  // a slash ends the read
      {"1\t2\t3\t4", 4, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    float v[4] = {-1, -1, -1, -1};
    ASSERT_EQ(platform::read_internal_list(c.text, {std::span<float>(v)}, Handle::all), 0) << c.text;
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(v[k], c.want[k]) << c.text << " value " << k;
  }
}

TEST(ListRead, TheEndOfARecordIsABlank) {
  // A comma that opens a record is the separator of the value that ended the record before,
  // as "1 ,2" is on one line; after a separator that had its comma it is a null value.
  struct Case {
    std::vector<std::string> records;
    float want[3];
  };
  const Case cases[] = {
      {{"1", ",2", "3"}, {1, 2, 3}},
      {{"1 ", " , 2, 3"}, {1, 2, 3}},
      {{"1", "", ",2", "3"}, {1, 2, 3}},
      {{"2*7", ",3"}, {7, 7, 3}},
      {{"1,", ",2", "3"}, {1, -1, 2}},
      {{",", "2", "3"}, {-1, 2, 3}},
      {{"1", ",,3"}, {1, -1, 3}},
  };
  for (const Case& c : cases) {
    size_t next = 0;
    platform::RecordSource source = [&](std::string& rec) {
      if (next >= c.records.size()) return platform::kIoEnd;
      rec = c.records[next++];
      return 0;
    };
    float v[3] = {-1, -1, -1};
    std::string message;
    ASSERT_EQ(platform::list_read({std::span<float>(v)}, source, message), 0) << c.records[0];
    for (int k = 0; k < 3; ++k) EXPECT_EQ(v[k], c.want[k]) << c.records[0] << "|" << c.records[1] << " value " << k;
  }
}

TEST(ListRead, BadValuesAndShortInput) {
  struct Case {
    const char* text;
    bool integer;
    int status;
  };
  const Case cases[] = {
      {"1.5", true, platform::kIoErrValue},
      {"abc", false, platform::kIoErrValue},
      {"1.0E", false, platform::kIoErrValue},
      {"+", false, platform::kIoErrValue},
      {"0*5", false, platform::kIoErrValue},
      {"'5'", false, platform::kIoErrValue},
      {"99999999999", true, platform::kIoErrValue},
      {"", false, platform::kIoEnd},
      {"   ", true, platform::kIoEnd},
      {"1 2", true, platform::kIoEnd},  // three values asked for, two given
  };
  for (const Case& c : cases) {
    int i[3];
    float f[3];
    int st = c.integer ? platform::read_internal_list(c.text, {std::span<int>(i)}, Handle::all)
                       : platform::read_internal_list(c.text, {f[0]}, Handle::all);
    EXPECT_EQ(st, c.status) << c.text;
  }
}

TEST(ListRead, Texts) {
  char a[6], b[6];
  ASSERT_EQ(platform::read_internal_list("'it''s' \"x,y\"", {std::span<char>(a), std::span<char>(b)},
                                         Handle::all),
            0);
  EXPECT_EQ(std::string(a, 6), "it's  ");
  EXPECT_EQ(std::string(b, 6), "x,y   ");
  ASSERT_EQ(platform::read_internal_list("abcdefgh,z", {std::span<char>(a), std::span<char>(b)},
                                         Handle::all),
            0);
  EXPECT_EQ(std::string(a, 6), "abcdef");
  EXPECT_EQ(std::string(b, 6), "z     ");
}

TEST(ListRead, ReadsBackWhatTheWriterWrote) {
  // The real format is the shortest that reads back to the same bits.
  std::mt19937 rng(12345);
  std::uniform_int_distribution<std::uint32_t> bits32;
  std::uniform_int_distribution<std::uint64_t> bits64;
  for (int k = 0; k < 5000; ++k) {
    std::uint32_t b = bits32(rng);
    float f;
    std::memcpy(&f, &b, 4);
    std::uint64_t c = bits64(rng);
    double d;
    std::memcpy(&d, &c, 8);
    if (std::isnan(f) || std::isnan(d)) continue;
    char text[80];
    ASSERT_EQ(platform::write_internal_list(text, {f, d}, Handle::all), 0);
    float f2 = 0;
    double d2 = 0;
    ASSERT_EQ(platform::read_internal_list(std::string_view(text, 80), {f2, d2}, Handle::all), 0)
        << std::string(text, 80);
    EXPECT_EQ(std::memcmp(&f, &f2, 4), 0) << std::string(text, 80);
    EXPECT_EQ(std::memcmp(&d, &d2, 8), 0) << std::string(text, 80);
  }
}

TEST(ListRead, InternalTextsOfTheSuite) {
  // The safety height entry: the height, then "   outil.zma", read back list-directed.
  char entry[40];
  ASSERT_EQ(platform::write_internal_list(entry, {12.5f, "   outil.zma"}, Handle::all), 0);
  EXPECT_EQ(std::string(entry, 40), " 12.5   outil.zma                       ");
  float h = 0;
  ASSERT_EQ(platform::read_internal_list(std::string_view(entry, 40), {h}, Handle::all), 0);
  EXPECT_EQ(h, 12.5f);
  // Five integers asked of a text that holds three: the read fails, three can be read.
  int s[5];
  EXPECT_EQ(platform::read_internal_list("  1  2  3", {std::span<int>(s)}, Handle::all),
            platform::kIoEnd);
  EXPECT_EQ(platform::read_internal_list("  1  2  3", {std::span<int>(s, 3)}, Handle::all), 0);
  EXPECT_EQ(s[2], 3);
  char small[4];
  EXPECT_EQ(platform::write_internal_list(small, {12345}, Handle::all), platform::kIoErrRecordEnd);
}

}  // namespace
