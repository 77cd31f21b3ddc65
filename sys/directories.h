#pragma once
// Directory services: wildcard matching, directory listings, the existence test every other
// module uses (it lists the directory and matches the name as a pattern, so '*' and '?' in a
// tested name act as wildcards), directory tests and creation of directory chains.
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sys {

// 1 when name matches pattern ('*' any run, '?' any one character); letters are compared
// without regard to case unless exact is not 0. A missing pattern or name counts as a match.
int wild_match(const char* pattern, const char* name, int exact);

// The older matcher of stockfilter, pathclip and rolandpost: letters compared in lower case,
// '*' jumps to the first following occurrence of the next pattern character (no
// backtracking), '?' matches one character, '#' one or more digits and "##" a literal '#'.
int old_wild_match(const char* pattern, const char* name);

// A directory listing: the matching names, sorted without regard to case, and a read
// position.
struct DirListing {
  std::vector<std::string> names;
  size_t next = 0;
};

// Lists the entries of the directory part of pattern (before its last '\'; "." when none)
// whose names match the part after it. Names are bare for the current directory, else the
// directory, '\' and the name. A directory that cannot be read gives an empty listing.
std::unique_ptr<DirListing> dir_list(std::string_view pattern);

// Number of entries, or -1 for none.
int dir_count(const DirListing* listing);

// The next name, or nullptr after the last one (and for none).
const char* dir_next(DirListing* listing);

// Frees the listing; 0, or -1 for none.
int dir_free(std::unique_ptr<DirListing>& listing);

// 1 when dir_list(pattern) has at least one entry, else 0. Only '\' separates the directory,
// so names are normalised before they are tested.
int file_exists(std::string_view pattern);

// buffer := the current directory's path (127 characters at most); returns the part after
// its last '\'.
std::string current_dir_name(std::string& buffer);

// src with every run of '/' and '\' turned into one '\'.
std::string norm_separators(std::string_view src);

// 1 when path (separators normalised) names an existing directory, else 0.
int is_directory(std::string_view path);
int is_directory_raw(std::string_view name);

// Creates one directory: 0, or -1 when it could not be created (an existing directory
// included). A refusal for lack of access counts as success only when the directory is
// there afterwards.
int make_directory(std::string_view path);
int make_directory_raw(std::string_view name);

// Creates every missing directory of path; 0 when the whole path is a directory at the end,
// else -1.
int make_directories(std::string_view path);

// Fixed-field wrappers for the numerical code, which holds a listing as an integer handle (0
// for none). Status codes of the shared table.
// dirlst: handle := the listing of pattern, expanded and normalised in 128 characters (an
// expansion status other than 0 is returned, with no listing).
void dirlst(int& handle, std::string_view pattern, int& status);
// dircnt: count := the number of entries; no listing: count 0 and kNotOpen.
void dircnt(int handle, int& count, int& status);
// dirnxt: name := the next entry, blank-padded (kTooLong and a blank name when it does not fit);
// after the last entry the listing is freed, handle := 0, name blank, kNotOpen; no listing:
// kNotOpen.
void dirnxt(int& handle, std::span<char> name, int& status);
// dirfre: frees the listing, handle := 0; no listing: kNotOpen.
void dirfre(int& handle, int& status);
// fexist2: 0 when the name (fewer than 128 characters, expanded and normalised) exists, else
// kFileMissing; kTooLong for a longer name; an expansion status other than 0 is returned as it is.
void fexist2(std::string_view name, int& status);

// Frees every listing held for the wrappers, as in a new process (for the tests).
void reset_directories();

}  // namespace sys
