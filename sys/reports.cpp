/*
 * Sends warnings, fatal messages and trace lines through three replaceable hooks, whose defaults
 * read the quiet and trace switches to pick an output or stay silent. Switches and hooks sit in
 * one process-wide object. The errfat family uses neither: it fills values into a text, prints it
 * as console list lines and ends in the plain stop, so an installed hook does not see those stops.
 */
#include "sys/reports.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/console.h"
#include "platform/exit_handlers.h"
#include "sys/text_helpers.h"

namespace sys {
namespace {

struct ReportState {
  bool quiet = false;
  bool trace = false;
  ReportHook warning = report_warning;
  ReportHook fatal = report_fatal;
  ReportHook trace_hook = report_trace;
};
ReportState report_state;

void print_line(bool to_stdout, const char* text) {
  std::string line = std::string(text) + "\n";
  if (to_stdout) {
    platform::con_write(line);
    platform::con_flush();
  } else {
    platform::con_error(line);
  }
}

}  // namespace

int set_quiet(int flag) {
  int old = report_state.quiet ? 1 : 0;
  report_state.quiet = flag != 0;
  return old;
}

int set_trace(int flag) {
  int old = report_state.trace ? 1 : 0;
  report_state.trace = flag != 0;
  return old;
}

bool trace_on() { return report_state.trace; }

// Trace outranks quiet: with both on, the warning still appears, on standard output.
void report_warning(const char* text) {
  if (report_state.trace)
    print_line(true, text);
  else if (!report_state.quiet)
    print_line(false, text);
}

void report_fatal(const char* text) {
  print_line(report_state.trace, text);
  platform::exit_program(-1);
}

void report_trace(const char* text) {
  if (report_state.trace) print_line(true, text);
}

// A null argument puts that hook's default back; it does not keep the hook in force.
void set_hooks(ReportHook warning, ReportHook fatal_hook, ReportHook trace_hook) {
  report_state.warning = warning != nullptr ? warning : report_warning;
  report_state.fatal = fatal_hook != nullptr ? fatal_hook : report_fatal;
  report_state.trace_hook = trace_hook != nullptr ? trace_hook : report_trace;
}

void reset_reports() { report_state = ReportState{}; }

// The view may lack a closing NUL, so the hook gets a temporary copy, which is gone once the call
// returns.
void warn(std::string_view text) { report_state.warning(std::string(text).c_str()); }

void fatal(std::string_view text) {
  report_state.fatal(std::string(text).c_str());
  platform::exit_program(-1);
}

void trace(std::string_view text) { report_state.trace_hook(std::string(text).c_str()); }

// Formats twice: the first pass only measures and uses up ap, so the second needs its own copy. A
// negative measure gives an empty string.
std::string format_text(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  va_copy(ap2, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, ap2);
  va_end(ap2);
  return out;
}

// With values 12 and 10, "index=% > max=%" becomes "index=12 > max=10".
std::string errfat_text(std::string_view text, std::span<const int> values) {
  // The work text holds 200 characters with its two enclosing parentheses.
  constexpr size_t kRoom = 198;
  std::string w(text.substr(0, std::min(text.size(), kRoom)));
  size_t next = 0;
  size_t from = 0;
  while (next < values.size()) {
    size_t p = w.find('%', from);
    if (p == std::string::npos) break;
    std::string digits = std::string(trimmed(int_field(values[next++], 9)));
    digits.erase(0, digits.find_first_not_of(' '));
    w = w.substr(0, p) + digits + w.substr(p + 1);
    // The search resumes behind the inserted digits. After the cut below, from may lie past the
    // end; find then reports nothing and the loop ends.
    from = p + digits.size();
    if (w.size() > kRoom) w.resize(kRoom);
  }
  return w;
}

void errfat(std::string_view name, std::string_view text, std::span<const int> values) {
  std::string w = errfat_text(text, values);
  if (lentrm(name) > 0) platform::con_list("Fatal error in " + std::string(name) + " : ");
  platform::con_list(w);
  platform::con_list("Program terminated.");
  platform::plain_stop();
}

void errfa1(std::string_view name, std::string_view text, int value) {
  const int values[1] = {value};
  errfat(name, text, values);
}

void errtab(std::string_view name, std::string_view table, int max, int index) {
  if (index <= max) return;
  std::string t = "Table " + std::string(table) + " overflow, index=% > max=%";
  // The cut comes before the values go in: the fixed words take 32 characters, so a table name
  // longer than 48 loses place holders.
  if (t.size() > 80) t.resize(80);
  const int values[2] = {index, max};
  errfat(name, t, values);
}

}  // namespace sys
