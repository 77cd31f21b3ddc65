/*
 * Finds directory entries by wildcard pattern, tests names for existence and creates directory
 * chains. dir_list splits a pattern into directory and name part, filters the host's entries
 * through one of two matchers and returns them sorted; file_exists and dirlst both rest on it. The
 * fixed-field wrappers share one process-wide table: dirlst stores a listing there and hands out
 * an integer handle, which dircnt and dirnxt use until dirnxt runs past the last entry or dirfre
 * frees it. The creation functions normalise separators first and then work on path prefixes, from
 * the root side down.
 */
#include "sys/directories.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <strings.h>

#include "platform/os_bridge.h"
#include "sys/expansion.h"
#include "sys/settings.h"
#include "sys/status_codes.h"
#include "sys/text_helpers.h"

namespace sys {
namespace {

// The cast to unsigned char is needed because toupper and tolower are undefined for negative
// values, which a plain char above 127 may have.
char up(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
char low(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool is_sep(char c) { return c == '/' || c == '\\'; }

// The old_wildcard setting picks the matcher at each call; both compare without case here. The
// pattern is copied because a string_view need not end in a NUL, which the matchers rely on.
bool name_matches(std::string_view pattern, const std::string& name) {
  std::string p(pattern);
  return old_wildcard() ? old_wild_match(p.c_str(), name.c_str()) != 0
                        : wild_match(p.c_str(), name.c_str(), 0) != 0;
}

}  // namespace

int wild_match(const char* pattern, const char* name, int exact) {
  if (pattern == nullptr || name == nullptr) return 1;
  // Iterative form of the recursive definition: on a mismatch, go back to the last '*' and
  // let it take one more character. The result is the same as the recursion's.
  auto same = [exact](char a, char b) { return a == b || (exact == 0 && up(a) == up(b)); };
  const char* p = pattern;
  const char* n = name;
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*n != '\0') {
    if (*p == '*') {
      star = p++;
      resume = n;
    } else if (*p != '\0' && (*p == '?' || same(*p, *n))) {
      ++p;
      ++n;
    } else if (star != nullptr) {
      // Retry with the star one character longer. Pattern "*ab" on "aab" matches the first 'a',
      // fails on 'b' against the second 'a', then restarts with the star holding one 'a' and
      // succeeds.
      p = star + 1;
      n = ++resume;
    } else {
      return 0;
    }
  }
  while (*p == '*') ++p;
  return *p == '\0' ? 1 : 0;
}

// Walks the pattern once and never returns to an earlier star, so results differ from wild_match:
// "a*bc" fails on "abbc", because the star stops at the first 'b' and 'c' then meets the second
// one.
int old_wild_match(const char* pattern, const char* name) {
  if (pattern == nullptr || name == nullptr) return 1;
  const char* p = pattern;
  const char* n = name;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  while (*p != '\0') {
    if (*p == '*') {
      ++p;
      if (*p == '\0') return 1;
      // Jump to the first following occurrence of the next pattern character.
      if (*p == '#' && p[1] != '#') {
        while (*n != '\0' && !digit(*n)) ++n;
      } else if (*p != '?') {
        char want = (*p == '#') ? '#' : low(*p);
        while (*n != '\0' && low(*n) != want) ++n;
      }
      if (*n == '\0') return 0;
    } else if (*p == '#') {
      if (p[1] == '#') {
        if (*n != '#') return 0;
        p += 2;
        ++n;
      } else {
        if (!digit(*n)) return 0;
        while (digit(*n)) ++n;
        ++p;
      }
    } else if (*p == '?') {
      if (*n == '\0') return 0;
      ++p;
      ++n;
    } else {
      if (low(*p) != low(*n)) return 0;
      ++p;
      ++n;
    }
  }
  return *n == '\0' ? 1 : 0;
}

// The result is never null: an empty pattern and an unreadable directory both give a listing
// without names, and file_exists dereferences it on that basis.
std::unique_ptr<DirListing> dir_list(std::string_view pattern) {
  auto listing = std::make_unique<DirListing>();
  size_t start = 0;
  while (start < pattern.size() && static_cast<unsigned char>(pattern[start]) <= ' ') ++start;
  pattern.remove_prefix(start);
  if (pattern.empty()) return listing;

  size_t cut = pattern.rfind('\\');
  std::string dir, host_dir;
  std::string_view name_pattern = pattern;
  bool bare = cut == std::string_view::npos;
  if (!bare) {
    dir = std::string(pattern.substr(0, cut));
    name_pattern = pattern.substr(cut + 1);
    // A pattern such as "\x*" has an empty directory part, which means the root. The names built
    // below still come out right, as an empty dir plus '\' gives "\name".
    host_dir = dir.empty() ? std::string("\\") : dir;
  } else {
    host_dir = ".";
  }
  bool ok = false;
  std::vector<std::string> entries = platform::list_directory(host_dir, &ok);
  if (!ok) return listing;
  for (const std::string& e : entries) {
    if (!name_matches(name_pattern, e)) continue;
    listing->names.push_back(bare ? e : dir + '\\' + e);
  }
  // The host's order is not the system's; a case-blind order keeps results stable.
  std::sort(listing->names.begin(), listing->names.end(), [](const std::string& a, const std::string& b) {
    int c = ::strcasecmp(a.c_str(), b.c_str());
    // Names equal but for case fall back to an exact comparison, so their order does not depend on
    // the host's.
    return c != 0 ? c < 0 : a < b;
  });
  return listing;
}

int dir_count(const DirListing* listing) {
  return listing == nullptr ? -1 : static_cast<int>(listing->names.size());
}

const char* dir_next(DirListing* listing) {
  if (listing == nullptr || listing->next >= listing->names.size()) return nullptr;
  // The pointer belongs to the listing and dies with it, so callers copy the name before freeing.
  return listing->names[listing->next++].c_str();
}

int dir_free(std::unique_ptr<DirListing>& listing) {
  if (!listing) return -1;
  listing.reset();
  return 0;
}

int file_exists(std::string_view pattern) {
  auto l = dir_list(pattern);
  return l->names.empty() ? 0 : 1;
}

std::string current_dir_name(std::string& buffer) {
  buffer = platform::current_directory();
  // The cut comes before the search for the last '\', so the returned name is taken from the
  // shortened path.
  if (buffer.size() > 127) buffer.resize(127);
  size_t cut = buffer.rfind('\\');
  return cut == std::string::npos ? buffer : buffer.substr(cut + 1);
}

std::string norm_separators(std::string_view src) {
  std::string out;
  out.reserve(src.size());
  for (size_t i = 0; i < src.size(); ++i) {
    if (is_sep(src[i])) {
      out.push_back('\\');
      while (i + 1 < src.size() && is_sep(src[i + 1])) ++i;
    } else {
      out.push_back(src[i]);
    }
  }
  return out;
}

int is_directory_raw(std::string_view name) { return platform::is_directory(name) ? 1 : 0; }

int is_directory(std::string_view path) { return is_directory_raw(norm_separators(path)); }

// Reported success is confirmed by looking at the directory. Errors other than EACCES give -1 even
// if the directory exists, so make_directories tests each path before creating it.
int make_directory_raw(std::string_view name) {
  int err = platform::make_dir(name);
  if (err == 0) return platform::is_directory(name) ? 0 : -1;
  if (err == EACCES && platform::is_directory(name)) return 0;
  return -1;
}

int make_directory(std::string_view path) { return make_directory_raw(norm_separators(path)); }

int make_directories(std::string_view path) {
  std::string work = norm_separators(path);
  // Find the first prefix (after the first component) that is not a directory.
  // A drive ("E:") or the empty root is never tested.
  size_t first_sep = work.find('\\');
  // The separator after a drive is skipped: for "E:\a\b" the first prefix tested is "E:\a", not
  // "E:".
  bool root_first = first_sep == 0 || (first_sep == 2 && work[1] == ':');
  size_t first_missing = std::string::npos;
  for (size_t i = 0; i < work.size(); ++i) {
    if (work[i] != '\\' || i == 0) continue;
    if (root_first && i == first_sep) continue;
    if (!is_directory_raw(work.substr(0, i))) {
      first_missing = i;
      break;
    }
  }
  if (first_missing != std::string::npos) {
    // Starts at the first missing prefix, since trying to create an existing one could count as
    // failure. The last component has no separator after it and is left to the final step.
    for (size_t i = first_missing; i < work.size(); ++i) {
      if (work[i] != '\\') continue;
      if (make_directory_raw(work.substr(0, i)) != 0) return -1;
    }
  }
  if (is_directory_raw(work)) return 0;
  return make_directory_raw(work);
}

namespace {

// Listings held for the fixed-field wrappers; a handle is an index + 1.
struct ListingState {
  std::vector<std::unique_ptr<DirListing>> listings;
};
ListingState listing_state;

// Gives nullptr for zero, negative or too large handles, and also for a slot whose listing was
// freed.
DirListing* listing_of(int handle) {
  if (handle <= 0 || static_cast<size_t>(handle) > listing_state.listings.size()) return nullptr;
  return listing_state.listings[static_cast<size_t>(handle) - 1].get();
}

}  // namespace

void reset_directories() { listing_state = ListingState{}; }

void dirlst(int& handle, std::string_view pattern, int& status) {
  // Cleared first, so every early return leaves the caller with the "no listing" handle.
  handle = 0;
  char buffer[128];
  expnam(pattern, buffer, status);
  if (status != 0) return;
  auto listing = dir_list(trimmed(std::string_view(buffer, sizeof buffer)));
  if (!listing) {
    status = kFileMissing;
    return;
  }
  // Reuses the first freed slot before growing the table, so a handle number can come back for
  // another listing; copies of a freed handle must not be used.
  size_t slot = 0;
  while (slot < listing_state.listings.size() && listing_state.listings[slot]) ++slot;
  if (slot == listing_state.listings.size()) listing_state.listings.emplace_back();
  listing_state.listings[slot] = std::move(listing);
  handle = static_cast<int>(slot) + 1;
}

void dircnt(int handle, int& count, int& status) {
  DirListing* l = listing_of(handle);
  count = l == nullptr ? 0 : dir_count(l);
  status = l == nullptr ? kNotOpen : 0;
}

void dirnxt(int& handle, std::span<char> name, int& status) {
  set_fixed(name, "");
  DirListing* l = listing_of(handle);
  if (l == nullptr) {
    status = kNotOpen;
    return;
  }
  const char* next = dir_next(l);
  if (next == nullptr) {
    listing_state.listings[static_cast<size_t>(handle) - 1].reset();
    handle = 0;
    status = kNotOpen;
    return;
  }
  std::string_view n(next);
  if (n.size() > name.size()) {
    // The read position has already moved on, so the next call continues with the following entry,
    // and the handle stays valid.
    status = kTooLong;
    return;
  }
  set_fixed(name, n);
  status = 0;
}

void dirfre(int& handle, int& status) {
  if (listing_of(handle) == nullptr) {
    status = kNotOpen;
    return;
  }
  listing_state.listings[static_cast<size_t>(handle) - 1].reset();
  handle = 0;
  status = 0;
}

void fexist2(std::string_view name, int& status) {
  std::string_view text = trimmed(name);
  // At most 127 characters pass, so the text fits the 128-character buffer whole and is not cut.
  if (text.size() >= 128) {
    status = kTooLong;
    return;
  }
  char buffer[128];
  set_fixed(buffer, text);
  expnorm(buffer, status);
  if (status != 0) return;
  status = file_exists(trimmed(std::string_view(buffer, sizeof buffer))) != 0 ? 0 : kFileMissing;
}

}  // namespace sys
