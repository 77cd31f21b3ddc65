#pragma once
// The console of a program: one ordered standard output, standard error for reports, the
// list-directed line form, the plain stop and the pause.
#include <string_view>

namespace platform {

// Writes text as it stands to standard output.
void con_write(std::string_view text);

// Writes text and a line end to standard output.
void con_line(std::string_view text);

// A list-directed console record: one blank, the text, a line end.
void con_list(std::string_view text);

// Writes text to standard error; standard output is flushed first so the two stay in order.
void con_error(std::string_view text);

// Flushes standard output and standard error.
void con_flush();

// The plain stop: prints "Stop - Program terminated." and ends through the exit handlers
// with status 0.
[[noreturn]] void plain_stop();

// A stop with a message: prints text and a line end instead of the plain stop's line and
// ends with status 0.
[[noreturn]] void stop_with_text(std::string_view text);

// The pause: prints its prompt, reads one line from standard input and discards it. The
// line is never run as a command. End of input continues.
void pause_program();

}  // namespace platform
