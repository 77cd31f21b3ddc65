#pragma once
// The bridge between the system's file names and the host's file system. Names inside the
// system use '\' as separator; every call here maps them to '/' and, when the exact name does
// not exist, resolves each component without regard to case (one match: that one is used), so
// that an existence test, which matches without regard to case, and the open that follows it
// agree. Every file-system call of the suite goes through this bridge.
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The host form of a system name ('\' mapped to '/', components resolved without regard to
// case where the exact name is missing). Components past the first one that cannot be
// resolved are kept as given, so a file to be created keeps its spelling.
std::string host_path(std::string_view name);

// The system form of a host name: '/' mapped to '\'.
std::string system_path(std::string_view host_name);

// Buffered stream on a system name; nullptr on failure (errno set).
std::FILE* open_stream(std::string_view name, const char* mode);

// Low-level descriptor on a system name (open(2) flags); -1 on failure.
int open_fd(std::string_view name, int flags, int perms = 0666);

// Creates the file only when it does not exist yet; 0 on success, -1 when it exists or
// cannot be created. The new file's descriptor is returned in fd_out (or closed when null).
int create_exclusive(std::string_view name, int* fd_out = nullptr);

bool path_exists(std::string_view name);
bool is_directory(std::string_view name);

// Whether both names reach one existing file (through links and other spellings alike).
bool same_file(std::string_view a, std::string_view b);

// Size of a regular file in bytes, or nothing.
std::optional<std::int64_t> file_size(std::string_view name);

// Modification time in seconds, or nothing.
std::optional<std::int64_t> modification_time(std::string_view name);

// Sets the modification time of an existing file to now; 0 or -1.
int touch_file(std::string_view name);

// Removes a file; 0 or -1 (errno set).
int remove_file(std::string_view name);

// Renames a file, replacing the target; 0 or -1.
int rename_file(std::string_view from, std::string_view to);

// Creates one directory; 0, or the errno value of the failure.
int make_dir(std::string_view name);

// Entries of a directory, "." and ".." included, in the host's order. ok is false when the
// directory cannot be read.
std::vector<std::string> list_directory(std::string_view name, bool* ok = nullptr);

// The current directory in system form ('\' separators).
std::string current_directory();

int process_id();
void sleep_ms(int milliseconds);

// The process environment.
std::optional<std::string> get_env(std::string_view name);

// Local time now; false when it cannot be had. A test seam: when the environment variable
// KVN_FIXED_CLOCK holds "YYYY-MM-DD hh:mm:ss", that time is returned instead.
bool local_time(std::tm* out);

}  // namespace platform
