#pragma once
// Tool identifiers and tool file names. An operation of a work zone is known by its tool
// identifier numtool = m * 10000 + n (n the tool number, m its version; 0 the current
// operation). Its files are "outil" + n (+ "." + m when m is not 0) + an extension in the zone
// directory, or "outil" + extension in $TMP for the current operation.
#include <span>
#include <string_view>

namespace sys {

// "" for 0, else "n" or "n.m". The text is one of five buffers used in turn: the last five
// results stay valid.
const char* tool_id_text(int numtool);

// "outil" + tool_id_text(numtool) + extension (nullptr counts as empty). Valid until the next
// call.
const char* tool_file_name(int numtool, const char* extension);

// "$KVNZONE/<tool file name>" (or "$TMP/..." for 0), expanded and normalised in 1024
// characters; an undefined variable leaves its substitute. Valid until the next call.
const char* tool_file_path(int numtool, const char* extension);

// The identifier in a file name: after the last "outil" of its last component, else from its
// start, "n" or "n.m" is read; 0 when no number is there (and for nullptr or "").
int tool_id_parse(const char* name);

// result := the resolved name (rechfic) of "$KVNZONE/outil<n>[.<m>]<suffix>", or of
// "$TMP/outil<suffix>" for 0, blank-padded; a file that does not exist yet is no error.
void nomout(int numtool, std::span<char> result, std::string_view suffix);

// text := numtool for messages, blank-padded: up to 10000 as one number, above n, the
// separator and m, every blank removed.
void numout(int numtool, std::string_view separator, std::span<char> text);

// Forgets the texts handed out, as in a new process (for the tests).
void reset_tool_names();

}  // namespace sys
