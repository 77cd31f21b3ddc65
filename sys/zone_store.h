#pragma once
// The work-zone information store: zone.inf in the zone directory, a sequential record file of
// keyed records (a status character, a two-character key and a value) guarded by zone.lck.
// Each operation opens, locks, works, closes and unlocks, unless the zone is held; the memory
// mode serves every operation from a table loaded once.
//
// Every call takes n by reference: on input a record number, on output the record found or written
// (>= 1), 0, or a negative code (kNotFound not found, kTooLong does not fit, kMismatch record of
// another key, kNameTooLong text too long, kFileMissing the lock could not be had, and the
// record-file codes).
#include <cstdint>
#include <span>
#include <string_view>

namespace sys {

// Rows of the key table by key index; 13 is the current numbered entry.
enum ZoneKey {
  kZonePJ = 1, kZonePG, kZoneCM, kZoneSU, kZoneCN, kZoneEC, kZoneTB, kZoneGE, kZoneCB, kZoneRE,
  kZoneDS, kZoneCH, kZoneNumbered
};

// By key index. Gets find the first live record of the key after record n; the values are
// stored only when n comes back positive. Texts: buffer of size bytes, cleared first, the text
// cut to size - 1 characters and ended by a NUL. Each returns n.
int zone_get_text(int key, int& n, char* buffer, int size);
int zone_get_int(int key, int& n, std::int32_t& value);
int zone_get_real(int key, int& n, float& value);
int zone_get_int2(int key, int& n, std::int32_t& value1, std::int32_t& value2);
// Puts: n 0 appends, n >= 1 rewrites record n in place, n < 0 reuses a deleted record of the
// same layout with room from record -n on (else appends).
int zone_put_text(int key, int& n, const char* text, int length);
int zone_put_int(int key, int& n, std::int32_t value);
int zone_put_real(int key, int& n, float value);
int zone_put_int2(int key, int& n, std::int32_t value1, std::int32_t value2);
// n 0: every live record of the key is marked deleted; n >= 1: record n.
int zone_delete(int key, int& n);
// n := the next live record of the key after record n, or kNotFound.
int zone_find(int key, int& n);

// By code: 101-112 the named keys, 113 the numbered entry addressed last, any other code from
// 0 up the numbered entry of its last two digits. Returns the value length (texts: the text's,
// 0 when not found; 4 or 8 for binary values), kTooLong when buffer is smaller than a binary value.
int zget_c(int& n, int code, void* buffer, int size);
// zget_c, then the buffer blank-padded after the value (all blanks when n is not positive).
void zget(int& n, int code, std::span<char> buffer);
// Fixed-field put: value's whole length is the value (a text keeps its trailing blanks).
void zput(int& n, int code, std::string_view value);
// String-form put: a NUL-terminated text, or 4 or 8 bytes of binary value.
void zput_c(int& n, int code, const void* value);
// Code -1 deletes zone.inf itself; other codes as zone_delete.
void zdel(int& n, int code);
void zfind(int& n, int code);
// size := value bytes of record n after its status and key; n := size when negative.
void zsize(int& n, int& size);

// Hold: zone.inf stays open and locked until zrels. zhold_c returns 1 when the zone is held.
int zhold_c(int& status);
void zhold(int& status);
int zrels_c(int& status);
void zrels(int& status);

// Per-key calls. Text keys: get fixed-field (blank-padded), get string form, put fixed-field
// (the whole declared length), put string form (NUL-terminated), delete.
#define KVN_ZONE_TEXT_KEY(k)                                  \
  void zget##k(int& n, std::span<char> text);                 \
  void zget##k##_c(int& n, char* buffer, int size);           \
  void zput##k(int& n, std::string_view text);                \
  void zput##k##_c(int& n, const char* text);                 \
  void zdel##k(int& n);
KVN_ZONE_TEXT_KEY(pj)
KVN_ZONE_TEXT_KEY(pg)
KVN_ZONE_TEXT_KEY(cm)
KVN_ZONE_TEXT_KEY(su)
KVN_ZONE_TEXT_KEY(ge)
#undef KVN_ZONE_TEXT_KEY

#define KVN_ZONE_INT_KEY(k)                  \
  void zget##k(int& n, std::int32_t& value); \
  void zput##k(int& n, std::int32_t value);  \
  void zdel##k(int& n);
KVN_ZONE_INT_KEY(cn)
KVN_ZONE_INT_KEY(tb)
KVN_ZONE_INT_KEY(ds)
KVN_ZONE_INT_KEY(ch)
#undef KVN_ZONE_INT_KEY

void zgetec(int& n, float& value);
void zputec(int& n, float value);
void zdelec(int& n);

#define KVN_ZONE_INT2_KEY(k)                                          \
  void zget##k(int& n, std::int32_t& value1, std::int32_t& value2);   \
  void zput##k(int& n, std::int32_t value1, std::int32_t value2);     \
  void zdel##k(int& n);
KVN_ZONE_INT2_KEY(cb)
KVN_ZONE_INT2_KEY(re)
#undef KVN_ZONE_INT2_KEY

// Memory mode. begin holds the zone and loads every record into the table; end writes the
// changes back while still holding the lock, then releases it and frees the table; flush writes
// back without ending the mode. Each sets status (0 or the negative code) and returns it.
int memzone_begin(int& status);
int memzone_end(int& status);
int memzone_flush(int& status);
// kWrongMode when the mode is off.
int memzone_free(int& status);
// From the table: the value length; kNameTooLong (texts with a message) when buffer is too small.
int memzone_get_c(int& n, int code, void* buffer, int size);
void memzone_get(int& n, int code, std::span<char> buffer);
// length: of a text; binary values take 4 or 8 bytes.
int memzone_put(int& n, int code, const void* value, int length);
int memzone_delete(int& n, int code);
// Prints the table.
void memzone_dump();
bool memzone_active();

// Ends the hold and the memory mode without writing back and forgets the numbered key, as in
// a new process (for the tests).
void reset_zone_store();

}  // namespace sys
