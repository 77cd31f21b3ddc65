#pragma once
// The toolpath information files: one keyed store per tool identifier numtool, outil<n>.inf in
// the zone directory, guarded by outil<numtool>.lck, built like the zone store with its own key
// table; the zone directory override shared with the zone store; and the memory mode that holds
// one identifier's records in a table.
//
// Every call takes numtool and n by reference as the zone store's calls do: on input a record
// number, on output the record found or written (>= 1), 0, or a negative code (kBadFormat for code
// 107, kTooLong buffer not larger than a binary value, and the zone store's codes).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace sys {

// Zone directory override (at most 129 characters); zone_dir() is the directory in force: the
// override, else KVNZONE, else ".".
void set_zone_dir(std::string_view dir);
void reset_zone_dir();
std::string zone_dir();
bool zone_dir_is_set();

// Typed calls.
void jgetpp(int numtool, int& n, std::int32_t& type, float& x, float& y, float& zmax, float& zmin);
void jputpp(int numtool, int& n, std::int32_t type, float x, float y, float zmax, float zmin);
void jdelpp(int numtool, int& n);
#define KVN_JNL_TEXT_KEY(k)                                            \
  void jget##k(int numtool, int& n, std::span<char> text);             \
  void jget##k##_c(int numtool, int& n, char* buffer, int size);       \
  void jput##k(int numtool, int& n, std::string_view text);            \
  void jput##k##_c(int numtool, int& n, const char* text);             \
  void jdel##k(int numtool, int& n);
KVN_JNL_TEXT_KEY(ip)
KVN_JNL_TEXT_KEY(er)
#undef KVN_JNL_TEXT_KEY
#define KVN_JNL_INT2_KEY(k)                                                          \
  void jget##k(int numtool, int& n, std::int32_t& value1, std::int32_t& value2);     \
  void jput##k(int numtool, int& n, std::int32_t value1, std::int32_t value2);       \
  void jdel##k(int numtool, int& n);
KVN_JNL_INT2_KEY(co)
KVN_JNL_INT2_KEY(cs)
KVN_JNL_INT2_KEY(cr)
#undef KVN_JNL_INT2_KEY

// By code: 101 PP (20 bytes: type, X, Y, Zmax, Zmin), 102 IP, 103 ER, 104-106 two integers,
// 107 refused, any other code the numbered entry of its last two digits. Returns the value
// length delivered; binary values need a buffer larger than themselves.
int jnlget_c(int numtool, int& n, int code, void* buffer, int size);
void jnlget(int numtool, int& n, int code, std::span<char> buffer);
void jnlput(int numtool, int& n, int code, std::string_view value);
void jnlput_c(int numtool, int& n, int code, const void* value);
// Code -1 deletes the whole file.
void jnldel(int numtool, int& n, int code);
void jnlfind(int numtool, int& n, int code);
void jnlsize(int numtool, int& n, int& size);
// By key index (1 PP to 6 CR, 7 the numbered entry a get, find or delete by code addressed
// last): n 0 marks every live record of the key deleted, n >= 1 record n (kMismatch when it is live
// and of another key); kBadFormat for another index.
void jnl_delete(int numtool, int& n, int key);
// Marks every record after record n deleted, whatever its key; n := 0 or the negative code.
void jnl_delete_from(int numtool, int& n);
// Deletes the file of numtool under its lock. Returns 0 or the negative code.
int jnl_delete_file(int numtool);
// The lock slot that holds numtool's lock, or -1 when there is none.
int jnl_lock_slot(int numtool);

// Hold of one identifier's file; an operation on another identifier moves the hold to it.
int jhold_c(int numtool, int& status);
void jhold(int numtool, int& status);
int jrels_c(int& status);
void jrels(int& status);

// Memory mode: begin holds numtool's file and loads its records; while it runs, every call for
// numtool is served from the table, and a call for another identifier ends the table (writing it
// back) and moves to that identifier. Each returns its status.
int jnlmem_begin(int numtool);
int jnlmem_end();
int jnlmem_load(int numtool);
int jnlmem_flush();
int jnlmem_free();
int jnlmem_get_c(int numtool, int& n, int code, void* buffer, int size);
void jnlmem_get(int numtool, int& n, int code, std::span<char> buffer);
int jnlmem_put(int numtool, int& n, int code, const void* value, int length);
int jnlmem_delete(int numtool, int& n, int code);
void jnlmem_dump();

// Ends every hold and lock, forgets the memory table, the identifier in force and the zone
// directory override, as in a new process (for the tests).
void reset_toolpath_info();

}  // namespace sys
