/*
 * Checks the catalogue of a part and its list files: creating, opening, reading and rewriting
 * records, and the stamp that ties the catalogue to the zone. Record 1 is the header, whose first
 * field is the number N of the last record, and entities start at record 10. An entity's fields
 * give the first record of its lists in the separate list files. The opening mode is 1 to read, 2
 * to lay out anew and 3 to update, and it is set before the file is opened. Most tests write,
 * close, reopen in read mode and compare, so that results come from the file.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>

#include "cam/part_model.h"
#include "cam/tests/part_zone.h"
#include "sys/markers.h"
#include "sys/record_files.h"
#include "sys/status_codes.h"
#include "sys/zone_store.h"
#include "tests/support/cam_fixtures.h"
#include "tests/support/child_process.h"
#include "tests/support/part_model_fixtures.h"

namespace {

using camtest::PartZone;
using testkit::PartModel;
using testkit::Point3f;
using Record = std::array<float, 12>;

class PartModelFiles : public PartZone {
 protected:
  // Reads one catalogue record and fails the test on a bad status. Fields are numbered from 1 in
  // the function names, so field 3, which ecrc03 writes, is r[2] here.
  Record read(int n) {
    Record r{};
    int status = -100;
    cam::lirbas(n, r, status);
    EXPECT_EQ(status, 0) << "record " << n;
    return r;
  }
  // The kind is the number of the entity field that points into the file: 8 for the visu lists, 10
  // for the usis lists.
  Point3f list_record(int kind, int n) {
    Point3f p{};
    int status = -100;
    cam::lirlst(kind, n, p.x, p.y, p.z, status);
    EXPECT_EQ(status, 0) << "kind " << kind << " record " << n;
    return p;
  }
  // Closes everything and reads the catalogue again from the file, in read mode.
  void reopen() {
    cam::fertou();
    cam::basmod(1);
  }
};

TEST_F(PartModelFiles, UpdateModeCreatesTheCatalogueAndAppendsEntities) {
  cam::basmod(3);
  int status = -100;
  cam::opnbas(status);
  ASSERT_EQ(status, 0);
  // An empty catalogue already has N = 9, the records before the first entity, so the two added
  // ones get 10 and 11.
  EXPECT_EQ(read(1)[0], 9.0f);
  int e1 = 0, e2 = 0;
  cam::addent(1, e1, status);
  EXPECT_EQ(status, 0);
  cam::addent(2, e2, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(e1, 10);
  EXPECT_EQ(e2, 11);
  reopen();
  const Record h = read(1);
  // Fields 2 and 3 count the entities of type 1 and type 2, one of each here.
  EXPECT_EQ(h[0], 11.0f);
  EXPECT_EQ(h[1], 1.0f);
  EXPECT_EQ(h[2], 1.0f);
  EXPECT_EQ(read(11)[0], 2.0f);
  // Header, format record "012R " and its NUL, record 0, eleven records of 48 bytes.
  EXPECT_EQ(box.read(box.zone() / "basepart.bas").size(), 160u + 6u + 128u + 11u * 48u);
}

TEST_F(PartModelFiles, ReadModeWithoutCatalogueOpensNothing) {
  int status = -100;
  cam::opnbas(status);
  EXPECT_EQ(status, 1);
  Record r;
  r.fill(7.0f);
  cam::lirbas(1, r, status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(r[0], 7.0f);
  // The failed opening must not leave an empty file behind, or the next one would find a
  // catalogue.
  EXPECT_FALSE(box.exists(box.zone() / "basepart.bas"));
  EXPECT_EQ(sys::fb_open_count(), 0);
}

TEST_F(PartModelFiles, RecordsOutsideTheCatalogueLeaveTheArray) {
  testkit::catalogue_of(2).write(box);
  Record r;
  r.fill(7.0f);
  int status = -100;
  // Two entities make 11 the last record: 12 is the first past the end, and 0 and -3 lie below the
  // first.
  for (int n : {12, 0, -3}) {
    cam::lirbas(n, r, status);
    EXPECT_EQ(status, 1) << n;
    EXPECT_EQ(r[0], 7.0f) << n;
  }
  // A rewrite cannot lengthen the catalogue; new records come from addent.
  cam::ecrbas(12, r, status);
  EXPECT_EQ(status, 1);
}

TEST_F(PartModelFiles, RewriteReportsTheRecordLayer) {
  PartModel m = testkit::catalogue_of(1);
  m.write(box);
  Record r = read(10);
  r[6] = 4.5f;
  int status = -100;
  cam::ecrbas(10, r, status);
  EXPECT_EQ(status, sys::kWrongMode);  // read mode: nothing written, and said so
  reopen();
  EXPECT_EQ(read(10)[6], 0.0f);
  cam::fertou();
  cam::basmod(3);
  cam::ecrbas(10, r, status);
  EXPECT_EQ(status, 0);
  reopen();
  EXPECT_EQ(read(10)[6], 4.5f);
}

TEST_F(PartModelFiles, UnknownEntityTypeChangesNothing) {
  testkit::catalogue_of(1).write(box);
  const std::string before = box.read(box.zone() / "basepart.bas");
  // The child's output is captured, so the message and the two untouched results can be compared
  // as one text. The catalogue is closed before its bytes are compared.
  auto r = testkit::run_in_child([] {
    int entity = -5, status = -100;
    cam::addent(3, entity, status);
    cam::fertou();
    std::printf("[%d %d]\n", entity, status);
  });
  EXPECT_EQ(r.out, " Unknown entity type\n[-5 1]\n");
  EXPECT_EQ(box.read(box.zone() / "basepart.bas"), before);
}

TEST_F(PartModelFiles, AddingToACatalogueOpenForReadingFails) {
  testkit::catalogue_of(1).write(box);
  int status = -100;
  cam::opnbas(status);
  ASSERT_EQ(status, 0);
  int entity = -5;
  cam::addent(1, entity, status);
  EXPECT_EQ(status, sys::kWrongMode);
  EXPECT_EQ(entity, -5);
  EXPECT_EQ(read(1)[0], 10.0f);  // N is not moved past a record that was not written
}

// Mode 2 drops the three entities: N is back at 9, and the next entity takes number 10 again.
TEST_F(PartModelFiles, CreateModeLaysOutAnExistingCatalogueAnew) {
  testkit::catalogue_of(3).write(box);
  cam::basmod(2);
  int status = -100;
  cam::opnbas(status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(read(1)[0], 9.0f);
  int entity = 0;
  cam::addent(1, entity, status);
  EXPECT_EQ(entity, 10);
}

TEST_F(PartModelFiles, PackedPairs) {
  struct Case {
    int v;
    float a, b;
  } cases[] = {{4999999, 4999999.0f, 0.0f}, {5000000, -5000.0f, 0.0f}, {12345678, -12345.0f, 678.0f},
               {0, 0.0f, 0.0f}, {7, 7.0f, 0.0f}, {99999999, -99999.0f, 999.0f}};
  // Below 5000000 the value stays whole in a, with b at 0. From there on a is minus the thousands
  // and b the rest, so 12345678 gives -12345 and 678, and the sign marks the split form. A float
  // holds every integer exactly only up to 16777216, so 99999999 would be rounded if kept whole.
  for (const Case& c : cases) {
    float a = 1, b = 1;
    cam::codpai(c.v, a, b);
    EXPECT_EQ(a, c.a) << c.v;
    EXPECT_EQ(b, c.b) << c.v;
    int back = -1;
    cam::decpai(a, b, back);
    EXPECT_EQ(back, c.v);
  }
  int v = 0;
  // The product with 1000 is far beyond an int, and converting such a float is undefined in C++,
  // so the value has to be bounded first.
  cam::decpai(-1e30f, 0.0f, v);  // a damaged pair: a bound, not undefined behaviour
  EXPECT_GT(v, 0);
}

TEST_F(PartModelFiles, FieldsOfEntitiesAndHeader) {
  PartModel m;
  const int e = m.add_entity(2, 1, 7012, 3, 2.5f);
  // 2.6 is read back as 3 by lirc04: whole-number fields are rounded to the nearest, not cut.
  m.set_field(e, 4, 2.6f);
  const auto pair = testkit::packed_pair(6000123);
  // The pair for 6000123 is -6000 and 123, kept in fields 10 and 12, and lirc10 joins the two
  // again.
  m.set_field(e, 10, pair[0]).set_field(e, 12, pair[1]);
  m.add_points(e, PartModel::kVisu, {{1, 2, 3}});
  m.write(box);
  struct Case {
    void (*fn)(int, int&, int&);
    int value;
  } cases[] = {{cam::lirc03, 1}, {cam::lirc04, 3}, {cam::lirc05, 7012}, {cam::lirc06, 3},
               {cam::lirc08, 3}, {cam::lirc10, 6000123}, {cam::lirc11, 0}};
  for (const Case& c : cases) {
    int v = -1, status = -100;
    c.fn(e, v, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(v, c.value);
  }
  float r = 0;
  int status = -100;
  cam::lirc07(e, r, status);
  EXPECT_EQ(r, 2.5f);
  int iv = -1;
  // The field number chooses the output: an integer field fills iv and sets the real to 0.
  cam::lirchp(e, 10, iv, r, status);
  EXPECT_EQ(iv, 6000123);
  EXPECT_EQ(r, 0.0f);
  cam::lirent(1, iv, status);
  EXPECT_EQ(iv, 10);
  cam::lirent(3, iv, status);
  EXPECT_EQ(iv, 1);  // one entity of type 2
  cam::lirent(8, iv, status);
  EXPECT_EQ(iv, 3);  // the visu file's records: two separators and a point
  // A record has 12 fields, so 13 is refused.
  cam::lirent(13, iv, status);
  EXPECT_EQ(status, 1);
}

TEST_F(PartModelFiles, FieldWritersRewriteTheRecord) {
  testkit::catalogue_of(2).write(box);
  cam::basmod(3);
  int status = -100;
  cam::ecrc03(11, 3, status);
  EXPECT_EQ(status, 0);
  cam::ecrc07(11, -1.25f, status);
  // Writes both halves of a pair at once; 5000 thousands and 12 read back as 5000012.
  cam::ecrpai(10, -5000.0f, 12.0f, status);
  reopen();
  EXPECT_EQ(read(11)[2], 3.0f);
  EXPECT_EQ(read(11)[6], -1.25f);
  int v = 0;
  cam::lirc10(10, v, status);
  EXPECT_EQ(v, 5000012);
}

TEST_F(PartModelFiles, NewListFileAndItsReopening) {
  testkit::catalogue_of(1).write(box);
  cam::basmod(3);
  int status = -100;
  cam::ouvvis(status);
  ASSERT_EQ(status, 0);
  int count = 0;
  cam::nbrlst(8, count);
  // A new list file already counts one record. debvis then puts a separator at 2, so the list
  // starts at record 3, which is what field 8 of entity 10 receives.
  EXPECT_EQ(count, 1);
  EXPECT_EQ(read(1)[7], 1.0f);
  cam::debvis(10, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read(10)[7], 3.0f);
  for (float x : {1.0f, 2.0f, 3.0f}) cam::ajovis(x, 0.0f, 0.0f);
  cam::finvis();
  // The three points take records 3 to 5, and finvis stores that count in field 8 of the header.
  EXPECT_EQ(read(1)[7], 5.0f);
  cam::fertou();
  cam::basmod(3);
  cam::ouvvis(status);
  EXPECT_EQ(list_record(8, 5).x, 3.0f);
  // Opening for update puts an end mark after the last point, so the count grows from 5 to 6.
  EXPECT_EQ(list_record(8, 6).x, sys::kListEnd);
  EXPECT_EQ(read(1)[7], 6.0f);
}

TEST_F(PartModelFiles, ListWithoutItsCountIsWrittenOver) {
  testkit::catalogue_of(1).write(box);
  cam::basmod(3);
  int status = -100;
  cam::ouvvis(status);
  cam::debvis(10, status);
  for (float x : {1.0f, 2.0f, 3.0f}) cam::ajovis(x, 0.0f, 0.0f);
  cam::fertou();  // no finvis: the header keeps the count 1
  cam::basmod(3);
  cam::ouvvis(status);
  int count = 0;
  cam::nbrlst(8, count);
  EXPECT_EQ(count, 1);
  // The header still says 1, so the new separator goes to record 2 and the new point to 3, over
  // the lost list. Record 4 still holds that list's second point, 2.0, because nothing has reached
  // it yet.
  cam::debvis(10, status);
  cam::ajovis(9.0f, 9.0f, 9.0f);
  EXPECT_EQ(list_record(8, 2).x, sys::kListEnd);
  EXPECT_EQ(list_record(8, 3).x, 9.0f);
  EXPECT_EQ(list_record(8, 4).x, 2.0f);
}

TEST_F(PartModelFiles, ListFilesOfAFixtureReadBack) {
  PartModel m = testkit::catalogue_of(2);
  m.add_points(10, PartModel::kVisu, {{1, 2, 3}, {4, 5, 6}});
  m.add_points(11, PartModel::kVisu, {{7, 8, 9}});
  m.add_points(11, PartModel::kUsis, {{-1, -2, -3}});
  m.write(box);
  int status = -100;
  cam::ouvvis(status);
  ASSERT_EQ(status, 0);
  cam::ouvuss(status);
  ASSERT_EQ(status, 0);
  int first = 0;
  cam::lirc08(11, first, status);
  // Two separators, two points and one more separator take records 1 to 5, so the second list
  // starts at 6. That is also the last record, hence the failure at 7.
  EXPECT_EQ(first, 6);
  EXPECT_EQ(list_record(8, first).z, 9.0f);
  cam::lirc10(11, first, status);
  EXPECT_EQ(list_record(10, first).y, -2.0f);
  float x = 0, y = 0, z = 0;
  cam::lirvis(7, x, y, z, status);
  EXPECT_EQ(status, sys::kNotFound);  // past the end of the file
}

TEST_F(PartModelFiles, MissingListFileInReadModeReadsNothingElse) {
  PartModel m = testkit::catalogue_of(1);
  m.add_faces(10, testkit::FaceList().runs(2, {{{5, 5, 5}}}));
  m.write(box);
  int status = -100;
  cam::ouvvis(status);
  EXPECT_EQ(status, 1);
  cam::ouvvis(status);  // not tried again
  // Status 0 means here that no second attempt was made, not that the file is open; the read below
  // still has to fail.
  EXPECT_EQ(status, 0);
  cam::ouvfac(status);
  ASSERT_EQ(status, 0);
  float x = 0, y = 0, z = 0;
  cam::lirvis(1, x, y, z, status);
  EXPECT_EQ(status, sys::kBadUnit);  // never the face file that took the free unit
  EXPECT_EQ(x, 0.0f);
  cam::fervis(status);
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(box.exists(box.zone() / "basevisu.bas"));
}

TEST_F(PartModelFiles, EntityBoxes) {
  testkit::catalogue_of(2).write(box);
  cam::basmod(3);
  const std::array<float, 6> b = {1, 2, 3, 4, 5, 6};
  int status = -100;
  cam::ecrdim(10, b, status);
  EXPECT_EQ(status, 0);
  // An undefined value, 99999, in the box makes ecrdim set field 3 of the entity to 2; the
  // ordinary box leaves it at 1.
  cam::ecrdim(11, std::array<float, 6>{99999.0f, 0, 0, 0, 0, 0}, status);
  EXPECT_EQ(status, 0);
  reopen();
  std::array<float, 6> back{};
  cam::lirdim(10, back, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(back, b);
  EXPECT_EQ(read(10)[2], 1.0f);
  EXPECT_EQ(read(11)[2], 2.0f);
}

TEST_F(PartModelFiles, DamagedLastRecordNumberEndsTheCount) {
  PartModel m = testkit::catalogue_of(3);
  // The header claims two billion records in a file that ends at 12. The count has to stop at the
  // first record it cannot read, and the time limit catches a loop that runs on to the claimed
  // number.
  m.set_last(2000000000);
  m.write(box);
  const auto start = std::chrono::steady_clock::now();
  int status = -100;
  cam::opnbas(status);
  EXPECT_EQ(status, sys::kNotFound);  // the first record past the file
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(read(12)[0], 1.0f);
}

// Adds the stamp's two copies to the fixture: text under key 32 in zone.inf, and record 2 of the
// catalogue.
class BaseStamp : public PartModelFiles {
 protected:
  void zone_entry(const std::string& text) {
    testkit::KeyedStoreFile().put_text("32", text).write(box.zone() / "zone.inf");
  }
  // The four numbers go in as starting values and come back as lirstp leaves them, so an untouched
  // one is recognisable.
  std::array<int, 4> stamp(std::array<int, 4> s) {
    cam::lirstp(s[0], s[1], s[2], s[3]);
    return s;
  }
};

TEST_F(BaseStamp, ChecksTheEntryAgainstTheCatalogue) {
  PartModel m = testkit::catalogue_of(1);
  m.set_stamp(11, 22, 33, 3000);
  m.write(box);
  struct Case {
    std::string entry;
    std::array<int, 4> expected;
  } cases[] = {
      {"        11        22        33      3000       100", {11, 22, 33, 3000}},
      {"        12        22        33        44       100", {100000, 22, 33, 0}},
      {"        11        21        34      3000       100", {11, 100000, 0, 3000}},
      {"        11        22        33", {11, 22, 33, 3000}},  // three integers: s4 = 3000
      {"        11        22        33       4.5", {11, 22, 33, 3000}},
  };
  // Each number of the entry is compared with the catalogue's 11, 22, 33, 3000. A mismatch turns
  // the first or second into 100000 and the third or fourth into 0: in the second case 12 differs
  // from 11 and 44 from 3000, giving 100000, 22, 33, 0. A fourth number that is absent or not
  // whole counts as 3000.
  for (const Case& c : cases) {
    zone_entry(c.entry);
    EXPECT_EQ(stamp({1, 2, 3, 4}), c.expected) << c.entry;
  }
}

TEST_F(BaseStamp, WithoutEntryOrCatalogue) {
  EXPECT_EQ(stamp({1, 2, 3, 4}), (std::array<int, 4>{0, 0, 200, 3000}));  // neither
  zone_entry("        11        22        33      3000       100");
  EXPECT_EQ(stamp({1, 2, 3, 4}), (std::array<int, 4>{0, 0, 200, 3000}));  // no catalogue
  zone_entry("no numbers here");
  PartModel m = testkit::catalogue_of(1);
  m.set_stamp(11, 22, 33, 44);
  m.write(box);
  // The first two keep the caller's 1 and 2, while the last two become 0.
  EXPECT_EQ(stamp({1, 2, 3, 4}), (std::array<int, 4>{1, 2, 0, 0}));  // taken as no entry
  // The catalogue is closed before its file is replaced, so the next call reads the new one.
  cam::fertou();
  testkit::catalogue_of(1).write(box);  // record 2 all zeros
  EXPECT_EQ(stamp({1, 2, 3, 4}), (std::array<int, 4>{0, 0, 200, 3000}));
}

TEST_F(BaseStamp, WrittenStampReadsBack) {
  testkit::catalogue_of(1).write(box);
  // The store already holds another key, so the stamp has to be added to a file in use.
  testkit::KeyedStoreFile().put_real("EC", 1.0f).write(box.zone() / "zone.inf");
  cam::basmod(3);
  cam::ecrstp(5, 6, 7, 8);
  cam::ecrstp(15, 16, 17, 18);  // the entry is rewritten in place
  reopen();
  std::array<char, 80> text;
  int n = 0;
  sys::zget(n, 32, text);
  ASSERT_GT(n, 0);
  EXPECT_EQ(camtest::trimmed(std::string_view(text.data(), text.size())),
            "        15        16        17        18       100");
  // Searching on from the position just found gives nothing more, so the second ecrstp replaced
  // the first entry instead of adding one.
  int again = n;
  sys::zget(again, 32, text);
  EXPECT_LE(again, 0);  // one entry only
  // No 100000 or 0 comes back, so the entry and the catalogue hold the same four numbers.
  EXPECT_EQ(stamp({0, 0, 0, 0}), (std::array<int, 4>{15, 16, 17, 18}));
  EXPECT_EQ(read(2)[4], 100.0f);
}

}  // namespace
