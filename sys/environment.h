#pragma once
// The environment of a program: variables and path lists for the expansion of file names,
// from the process environment first and then from the environment files, which are loaded
// on the first lookup that the process environment cannot answer. The variable TMP names the
// work zone's own temporary directory: KVNTMPDIR when set, else "$KVNTMP/<zone number>",
// where the zone number is read from "$KVNZONE/workzone.num" or, for a zone seen for the
// first time, handed out from the master counter (under its lock file) and written there.
//
// Environment files: "$KVNHOME\config\environ.cfg" first; then the last directory of ?ENV
// whose file differs from it; then ?ENV is expanded again and the remaining directories are
// merged from the last to the first, each file once. While the first file loads, lookups find
// nothing; after it, they see what has been merged so far (WINDOWS and PC are set to 1 in
// section var once the first file is in).
//
// Fatal texts (through the fatal hook, exit status -1) are those of the system:
// "The environment variable 'KVNHOME' is not defined\n", "Error loading '%s'\n",
// "Error loading 'environ.cfg' files\n", "KVNZONE is not defined\n",
// "KVNHOME is not defined\n", "Error opening file '%s' for read access\n",
// "Error reading file '%s'\n" (also for a zone number that is not 1 to 8 hexadecimal digits),
// "Error reading '%s' file\n", "Error creating '%s' file\n",
// "Could not create temporary directory '%s'", and "KVNTMP is not defined\n" when the
// temporary directory's name cannot be expanded.
#include <optional>
#include <string>
#include <string_view>

#include "sys/messages.h"

namespace sys {

// The value of a variable: the process environment, else section var of the environment
// store (trailing blanks cut); nothing when undefined. TMP follows the temporary directory
// rule above.
std::optional<std::string> get_variable(std::string_view name);

// The directory list of a path name: the process variable <name>PATH, else section path of
// the environment store (trailing blanks cut); nothing when undefined.
std::optional<std::string> get_path(std::string_view name);

// Loads the environment store (done by the first lookup that needs it).
void load_environment();

// The loaded environment store, or nullptr.
MessageStore* environment_store();

// out := where a value came from: "from environment variable KVNTMPDIR" (TMP),
// "from environment", "from environment '<NAME>PATH'" (path lists), or the entry's origin in
// the store. 0, or -1 with out empty when the value is no entry of the store.
int variable_origin(std::string& out, std::string_view name);
int path_origin(std::string& out, std::string_view name);

// Calls callback(key, value, user) for each entry of section var in order (key and value
// trimmed). Stops at the first entry without '=' (0), at the first non-zero result (that
// result), or after the last entry (0); -1 without section var.
using VariableCallback = int (*)(const char* key, const char* value, void* user);
int for_each_variable(VariableCallback callback, void* user);

// Splits a parameter line at its first '=' and trims blanks and control characters around
// both parts; 0, or -1 with both outputs empty when there is no '='.
int split_setting(std::string_view text, std::string& key, std::string& value);
std::string trim_setting(std::string_view text);

// Merges file from each directory of the list dirs, from the last to the first (missing
// files skipped). Returns the store, or a new empty store when none resulted.
MessageStore* load_in_dirs(MessageStore* store, std::string_view dirs, std::string_view file);

// The optional file-name settings store. load_file_names: 0, or -1 on an expansion failure
// or when no store results. file_name_setting: the parameter key of section, or nothing.
int load_file_names(std::string_view file, std::string_view dirs);
std::optional<std::string> file_name_setting(std::string_view section, std::string_view key);

// The optional message table, loaded from dir\file (a '?' path in dir is searched). 0 or -1.
int load_message_table(std::string_view file, std::string_view dir);
const char* message_table_text(std::string_view section, int n);
std::optional<std::string> message_table_parameter(std::string_view section, std::string_view key);

// Free a store and mark it absent (the environment is loaded again on the next lookup).
void free_environment();
void free_file_names();
void free_message_table();

// Test seam: forgets the environment store, the file-name and message-table stores and the
// derived temporary directory, as in a new process.
void reset_environment_state();

}  // namespace sys
