#pragma once
// Helpers for texts of the fixed-field form: a text is its characters up to its declared
// length and trailing blanks are no content. Results are written into the caller's text and
// blank-padded.
#include <span>
#include <string>
#include <string_view>

namespace sys {

// dst := src, cut to dst's length or blank-padded.
void set_fixed(std::span<char> dst, std::string_view src);

// s without its trailing spaces (a NUL is content).
std::string_view trimmed(std::string_view s);

// Length of s without its trailing spaces; 0 for an all-blank s.
int lentrm(std::string_view s);

// c with 'a' to 'z' turned into 'A' to 'Z'.
char upchar(char c);

// Upper-cases s in place up to its trimmed length.
void upcase(std::span<char> s);

// Removes n characters at position pos (from 1); the characters after them move left and
// blanks fill the end. pos and n are clamped to the text; nothing for n <= 0.
void delchr(std::span<char> s, int pos, int n);

// Moves s left over its leading blanks; an all-blank s stays.
void ljust(std::span<char> s);

// Removes every character at or below the blank; s := the rest, blank-padded; n := their
// count (at most 200 are kept).
void noblank(std::span<char> s, int& n);

// True when the first character of c is a digit.
bool isdigt(std::string_view c);

// True when s (first 80 characters) is a number: a signed integer, or with real also a
// decimal point and an exponent letter D or E.
bool isnumb(std::string_view s, bool real);

// c := '1' to '9', the number of characters of v written right-justified in 9 columns and
// left-justified ('9' when it needs more).
void intlen(char& c, int v);

// v as text, left-justified (through a single-precision real, 0 decimals).
void inttxt(std::span<char> t, int v);

// v with d decimals, left-justified.
void reltxt(std::span<char> t, float v, int d);

// Value of the hexadecimal text s (trailing blanks ignored), in unsigned 32-bit arithmetic:
// 'A' to 'F' (any case) are worth 10 to 15, any other character its code minus 48.
int hexint(std::string_view s);

// Splits text into at most n words separated by characters at or below the blank. words holds
// n elements of elem_len characters each; count := the number found; unused elements are
// blanked.
void splitw(std::string_view text, int n, std::span<char> words, size_t elem_len, int& count);

// v printed right-justified in w - 1 columns with d decimals (decimal point always kept),
// then a blank; back := the printed text read back as a single-precision real. The string
// form returns the text; the fixed-field form writes it into t, blank-padded.
std::string fmtreal(float v, int d, int w, float* back = nullptr);
void fmtreal(float v, int d, std::span<char> t, int w, float& back);

// v written right-justified in w columns as the I edit descriptor does: asterisks when it
// does not fit.
std::string int_field(long long v, int w);

}  // namespace sys
