#pragma once
// Sectioned message files: stores of named sections holding plain messages (addressed by
// their number) and parameters ("key = value", addressed by key). The environment files and
// the optional settings and message tables all use this format. A store keeps every
// definition it ever held: a redefinition points back to the one it replaced, and a '+' in
// it stands for the replaced value.
//
// A store lives in dynamic storages addressed by offsets: a root, one storage per section and
// a string pool holding the loaded file names and the entries. Pointers returned into a store
// stay valid until the store next grows (a load, an add or a set on it).
#include <optional>
#include <string>
#include <string_view>

namespace sys {

struct MessageStore;  // opaque handle; nullptr stands for no store

// Entry flags.
constexpr int kEntryParameter = 1;  // added while parameter marking was on
constexpr int kEntryMasked = 2;

// A new empty store, or nullptr when memory runs out.
MessageStore* create_messages();

// Reads file into a new store (store null) or merges it into store. Returns the store, or
// nullptr after a load error (reported through the fatal hook, which ends the program). A
// file that does not exist returns store unchanged, without a message.
MessageStore* load_messages(MessageStore* store, std::string_view file);

// Index of the first section named exactly name, or -1. Name of section i, or nullptr.
int find_section(const MessageStore* store, std::string_view name);
const char* section_name(const MessageStore* store, int i);
// Number of sections (0 for no store) and of entries of a section (-1 for a bad section).
int section_count(const MessageStore* store);
int message_count(const MessageStore* store, int section);

// Text of entry n (from 0) of a section as stored; "" for a masked entry; nullptr past the
// last entry or for a bad section.
const char* get_message(const MessageStore* store, int section, int n);

// Value of the first unmasked entry of the section whose key is key, with the references to
// replaced definitions resolved; nothing when absent. find_parameter also gives the entry's
// stored text, from which message_origin tells where it came from.
std::optional<std::string> get_parameter(const MessageStore* store, int section, std::string_view key);
std::optional<std::string> find_parameter(const MessageStore* store, int section, std::string_view key,
                                          const char** entry);

// out := "set by program" or "from '<file>' line <n>" for the entry whose text holds text;
// 0, or -1 with out empty when text lies in no entry.
int message_origin(std::string& out, const MessageStore* store, const char* text);

// Index of a new section (name cut to 31 characters), or -1 when memory runs out.
// use_section gives the first section of that name, or a new one.
int add_section(MessageStore* store, std::string_view name);
int use_section(MessageStore* store, std::string_view name);

// Appends an entry; origin is the pool offset of a file name, or -1 for "set by program".
// 0, or -1 for a bad section or no memory.
int add_message(MessageStore* store, int section, std::string_view text, int origin, int line);

// text must be "key = value": replaces the entry of that key or appends one. set_parameter
// is put_parameter set by the program. 0, or -1 for a bad section, a text without '=' (after
// a warning) or no memory.
int set_parameter(MessageStore* store, int section, std::string_view text);
int put_parameter(MessageStore* store, int section, std::string_view text, int origin, int line);

// New definition of entry n: each '+' not followed by '+' becomes a reference to the
// replaced text. 0, or -1 for a bad section or entry, or no memory.
int replace_parameter(MessageStore* store, int section, int n, std::string_view text, int origin, int line);

// Sets entry n, appending "undefined message" entries when the section is shorter. 0 or -1.
int set_message(MessageStore* store, int section, int n, std::string_view text);

// Masks the entry of the key of text (text up to '=', or all of it) and its older
// definitions. 0; -2 when no entry has that key; -1 for a bad section.
int mask_parameter(MessageStore* store, int section, std::string_view text);

// Sets parameter marking (on at start); returns the previous setting.
int parameter_mode(int flag);

// Parameter marking on again and the temporary files numbered from 0, as in a new process (for
// the tests).
void reset_messages();

// Writes the store back to file through a temporary file in its directory renamed over it.
// store_messages writes, per entry, the newest unmasked definition that came from file (or
// a parameter set by the program); store_messages_as writes every section and every
// current definition. 0 or -1.
int store_messages(MessageStore* store, std::string_view file);
int store_messages_as(MessageStore* store, std::string_view file);

// Every backslash followed by 'n' becomes a newline, in one text or in every entry.
void unescape_newlines(std::string& text);
void unescape_store(MessageStore* store);

// Frees the store; a null store is accepted.
void free_messages(MessageStore* store);

}  // namespace sys
