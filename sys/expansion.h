#pragma once
// Expansion of "$" variables and "?" path lists in file names, and file name resolution.
//
// Variables: $NAME, $(NAME), ${NAME}, "$$" for '$'; NAME runs up to a character of
// "$/\ .,;{()}". Paths: ?NAME, ?(NAME), ?{NAME}, "??" for '?'; a path value is a list of
// directories separated by ' ', ',' or ';'. A '$' or '?' followed by a separator or the end
// names nothing and stays as it is. Inserted values holding '$' or '?' are expanded again, 32
// levels deep at most. An undefined name is replaced by the substitute that KVNNULL gives
// (its first '$' replaced by the name), else by "Undefined_<name>".
//
// Status codes: 0; kFileMissing file not found; kBadFormat unclosed "(" or "{" form, or expansion
// too deep; kTooLong result too long; kNoMemory no memory; kNameTooLong name too long for the
// routine; kUndefinedName undefined variable or path (the expansion is complete, with substitutes);
// kNoNameAfterPath a path marker with no file name after it.
//
// Fixed-field forms take blank-padded buffers (the text is the buffer less its trailing
// blanks) and blank-pad their results. String forms work in place on a NUL-terminated string
// in a buffer of size characters, or on a std::string held to the same size.
#include <span>
#include <string>
#include <string_view>

namespace sys {

// Expands the text in buffer in place; the result holds at most buffer.size() - 1
// characters. On kBadFormat, kTooLong and kNoMemory the buffer is left unchanged.
void expchaine(std::span<char> buffer, int& status);

// expchaine, then each run of '/' and '\' becomes one '\' (a "." between two separators is
// dropped with them).
void expnorm(std::span<char> buffer, int& status);

// Copies name (trailing blanks cut) into buffer (kTooLong when it does not fit) and expands it:
// expstr without, expnam with separator normalisation.
void expstr(std::string_view name, std::span<char> buffer, int& status);
void expnam(std::string_view name, std::span<char> buffer, int& status);

// String forms. expstr_c expands; expnam_c gives kNameTooLong for a string of size - 1 characters
// or more, else expands and normalises. Both return the status; the text ends without trailing
// blanks.
int expstr_c(char* string, int size);
int expstr_c(std::string& string, int size);
int expnam_c(char* string, int size);
int expnam_c(std::string& string, int size);

// expnam_c in 128 characters (string points to a buffer of at least 128).
int expand_name(char* string);
int expand_name(std::string& string);

// Resolves a file name: a name whose directory part holds a '?' path list is searched in each
// directory of the list (the first directory's candidate and kFileMissing when none has it); any
// other name is expanded and normalised, kFileMissing when it does not exist. rechfic: name of
// fewer than 384 characters, result blank-padded. rechfic_c: in place, at most 381 characters,
// kNoNameAfterPath for a '?' in the last component.
void rechfic(std::string_view name, std::span<char> result, int& status);
int rechfic_c(char* name, int size);
int rechfic_c(std::string& name, int size);

// Searches name (expanded and normalised in size characters) in the directories of the path
// expression directories; name receives the result. Status as for rechfic.
void rechpath(std::string_view directories, std::string& name, int& status, int size);

}  // namespace sys
