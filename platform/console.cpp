/*
 * Sends console text through the C streams: con_line and con_list build on con_write, and both
 * stops print their line before exit_program flushes, runs the exit handlers and ends the process.
 */
#include "platform/console.h"

#include <cstdio>
#include <string>

#include "platform/exit_handlers.h"

namespace platform {

void con_write(std::string_view text) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stdout);
}

void con_line(std::string_view text) {
  con_write(text);
  std::fputc('\n', stdout);
}

void con_list(std::string_view text) {
  std::fputc(' ', stdout);
  con_line(text);
}

void con_error(std::string_view text) {
  std::fflush(stdout);
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void con_flush() {
  std::fflush(stdout);
  std::fflush(stderr);
}

void plain_stop() { stop_with_text("Stop - Program terminated."); }

void stop_with_text(std::string_view text) {
  con_line(text);
  exit_program(0);
}

void pause_program() {
  con_line("Pause - Please enter a blank line (to continue) or a DOS command.");
  std::fflush(stdout);
  // An int, not a char, so that EOF stays distinct from every byte read.
  int c;
  while ((c = std::fgetc(stdin)) != EOF && c != '\n') {
  }
}

}  // namespace platform
