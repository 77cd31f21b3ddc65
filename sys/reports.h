#pragma once
// Report hooks (warning, fatal, trace) for the string-form services, and the fatal stops
// errfat, errfa1 and errtab of the fixed-field routines.
#include <span>
#include <string>
#include <string_view>

namespace sys {

using ReportHook = void (*)(const char* text);

// Process-wide switches, both off at start. Each returns the previous setting (0 or 1).
int set_quiet(int flag);
int set_trace(int flag);

// The default hooks.
void report_warning(const char* text);               // standard error (standard output when tracing)
[[noreturn]] void report_fatal(const char* text);    // prints, then exits with status -1
void report_trace(const char* text);                 // standard output when tracing, else nothing

// The hooks in force; they start out as the defaults above.
void set_hooks(ReportHook warning, ReportHook fatal, ReportHook trace);

// The switches off and the default hooks again, as in a new process (for the tests).
void reset_reports();

// Calls through the hooks. fatal() never returns: should an installed hook return, the
// process still ends with status -1.
void warn(std::string_view text);
[[noreturn]] void fatal(std::string_view text);
void trace(std::string_view text);
bool trace_on();

// printf-style formatting into a string.
std::string format_text(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Fatal stop with place holders: each '%' of text is replaced, in order, by the digits of the
// next value (as many as values holds; the rest stay as they are). Prints "Fatal error in " +
// name + " : " when name is not blank, the text, "Program terminated.", then stops with the
// plain stop (exit status 0).
[[noreturn]] void errfat(std::string_view name, std::string_view text, std::span<const int> values);
[[noreturn]] void errfa1(std::string_view name, std::string_view text, int value);

// Table check: when index > max, errfat with "Table <table> overflow, index=% > max=%".
void errtab(std::string_view name, std::string_view table, int max, int index);

// The text errfat prints for text and values (without the surrounding lines).
std::string errfat_text(std::string_view text, std::span<const int> values);

}  // namespace sys
