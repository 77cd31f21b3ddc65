#pragma once
// A table of open byte streams for fixed-field callers, who get a small integer handle for
// each. Lines are written with CR LF whatever the host, and read with CR LF or LF.
#include <span>
#include <string_view>

namespace sys {

constexpr int kStreamSlots = 100;

// Opens name in mode |mode|: 0 "r+b", 1 "rb", 2 "w+b", 3 "a+b". handle := the slot, status 0. Mode
// 4 or more: kWrongMode. Open failure: kNotCreated in mode 2, else kNotOpen. Table full: the file
// is closed again, kTooLong. On failure handle is -1. The fixed-field form cuts name to 1023
// characters and drops its trailing blanks (keeping at least one character).
void fcopen(int& handle, std::string_view name, int mode, int& status);
void fcopen_c(int& handle, const char* name, int mode, int& status);

// Writes line and CR LF; kWriteError when a write is short, kNotOpen for a bad handle. The
// fixed-field form drops trailing blanks (an all-blank line is one blank) and writes at most 1023
// characters.
void fcputl(int handle, std::string_view line, int& status);
void fcputl_c(int handle, const char* line, int& status);

// Reads one line into buffer (size bytes, NUL-terminated), without its CR LF or LF. Status 0;
// kNameTooLong when the line is longer than size - 1 (the rest is left for the next call);
// kReadError for a last line without a line feed or a failed read; kNotFound at the end of the
// file; kNotOpen for a bad handle. The fixed-field form reads into 1024 characters and blank-pads
// buffer.
void fcgetl_c(int handle, char* buffer, int size, int& status);
void fcgetl(int handle, std::span<char> buffer, int& status);

// Closes the stream and empties its slot; kNotOpen when the close fails (the slot is emptied all
// the same) or for a bad handle.
void fcclos(int handle, int& status);
void fcclos_c(int handle, int& status);

// Closes every stream still open and empties the table, as in a new process (for the tests).
void reset_stream_table();

}  // namespace sys
