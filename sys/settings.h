#pragma once
// Per-program settings read by several services. Each program's main sets them once, before
// anything else runs.

namespace sys {

// Whether bytes 128 to 255 count as blanks when the string-form services trim a name or a
// text (every program but zlevel). On by default.
void set_high_bytes_blank(bool on);
bool high_bytes_blank();

// Whether the existence tests use the older wildcard matcher (stockfilter, pathclip,
// rolandpost). Off by default.
void set_old_wildcard(bool on);
bool old_wildcard();

// A trailing blank of the string-form services: a character from 1 to 32, and a byte from 128
// to 255 when high_bytes_blank() is on.
bool is_string_blank(char c);

}  // namespace sys

namespace sys {

// Whether the allocation warning of Wmalloc names the size ("Wmalloc(%d) : No more memory !")
// or not ("Wmalloc: No more memory !", stockfilter and pathclip). On by default.
void set_wmalloc_names_size(bool on);
bool wmalloc_names_size();

// Every setting back to its default, as in a new process (for the tests).
void reset_settings();

}  // namespace sys
