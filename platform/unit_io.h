#pragma once
// Numbered units in the way of the Fortran runtime that the numerical code was written for:
// a process-wide table of units, each connected to a file by open_unit(), and the statements
// that read, write and position them.
//
// Every statement returns a status in the way of IOSTAT: kIoOk, kIoEnd (end of file) or a
// positive error code (unit_items.h). The handle argument says which of them the caller deals
// with; an end of file or an error that it does not handle prints a message on standard error
// and ends the program with exit status 1 (through the exit handlers). A unit that was never
// opened is such an error; nothing ever asks for a file name.
//
// Files: names are system names ('\' or '/' separators, trailing blanks ignored), reached
// through the OS bridge. Formatted files are lines written with CR LF and read with CR LF or
// LF (a last line without a line end is a record too; a record written after it starts on a
// new line). Unformatted sequential files use the segmented layout (segmented_layout.h);
// unformatted direct files hold records of a fixed length in bytes, numbered from 1, with
// integers and reals little-endian. Sequential writes cut the file after the record written.
//
// Units kConsoleUnit (the '*' unit: standard output) and 0 (standard error) are connected
// from the start, for formatted and list-directed writes only. Every unit still connected is
// closed at every orderly exit (its pending data written, the segmented trailer added).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/unit_items.h"

namespace platform {

constexpr int kConsoleUnit = -1;  // standard output ('*')
constexpr int kErrorUnit = 0;     // standard error

enum class OpenStatus { old_file, new_file, unknown };
enum class Access { sequential, direct };
enum class Form { by_access, formatted, unformatted };  // by_access: formatted if sequential
enum class CloseStatus { keep, remove };

struct OpenSpec {
  OpenStatus status = OpenStatus::unknown;
  Access access = Access::sequential;
  Form form = Form::by_access;
  int recl = 0;  // record length in bytes, direct access only
};

// Connects unit to the file name. OLD: the file must exist; NEW: it must not exist and is
// created; UNKNOWN: opened when it exists, else created. A file that cannot be written is
// opened for reading only. A unit connected to another file is closed first; one connected to
// the same file stays as it is. A file connected to another unit is refused. Formatted direct
// access is not provided. Returns 0 or kIoErrOpen (kIoErrNotConnected for a bad unit).
int open_unit(int unit, std::string_view name, const OpenSpec& spec = {},
              Handle handle = Handle::none);

// Disconnects unit, keeping or deleting its file; an unconnected unit is no error. Returns 0,
// or an error when pending data cannot be written or the file cannot be deleted.
int close_unit(int unit, CloseStatus status = CloseStatus::keep, Handle handle = Handle::none);

// Positions a sequential unit at its first record. Returns 0 or an error.
int rewind_unit(int unit, Handle handle = Handle::none);

// Steps a sequential unit back one record; after an end of file, back to the end of the data
// (so a write appends). Nothing at the first record. Returns 0 or an error.
int backspace_unit(int unit, Handle handle = Handle::none);

// Formatted transfer of one or more records with a format text (format_edit.h).
int write_fmt(int unit, std::string_view format, OutItems items, Handle handle = Handle::none);
int read_fmt(int unit, std::string_view format, InItems items, Handle handle = Handle::none);

// List-directed transfer (list_directed.h).
int write_list(int unit, OutItems items, Handle handle = Handle::none);
int read_list(int unit, InItems items, Handle handle = Handle::none);

// One unformatted sequential record. A read takes its items from the front of the record and
// skips the rest; items beyond its end are an error (kIoErrRecordEnd).
int write_unf(int unit, OutItems items, Handle handle = Handle::none);
int read_unf(int unit, InItems items, Handle handle = Handle::none);

// Record rec (from 1) of a direct-access unit. A write shorter than the record length is
// padded with zero bytes, a longer one is an error; reading a record past the end of the file
// is kIoErrRecordNumber.
int write_rec(int unit, int rec, OutItems items, Handle handle = Handle::none);
int read_rec(int unit, int rec, InItems items, Handle handle = Handle::none);

// Internal files: the text is one record. A write fills it and pads it with blanks (more
// output than it holds is kIoErrRecordEnd); a read past it is an end of file.
int read_internal(std::string_view text, std::string_view format, InItems items,
                  Handle handle = Handle::none);
int write_internal(std::span<char> text, std::string_view format, OutItems items,
                   Handle handle = Handle::none);
int read_internal_list(std::string_view text, InItems items, Handle handle = Handle::none);
int write_internal_list(std::span<char> text, OutItems items, Handle handle = Handle::none);

struct UnitInquiry {
  bool connected = false;
  std::string name;  // as given to open_unit, trailing blanks cut
  Access access = Access::sequential;
  Form form = Form::formatted;
  int recl = 0;
};
UnitInquiry inquire_unit(int unit);

struct NameInquiry {
  bool exists = false;
  bool connected = false;
  int unit = -1;  // the unit it is connected to
};
NameInquiry inquire_name(std::string_view name);

// The first unit from `from` upward that is not connected.
int free_unit(int from = 3);

// The message of the last statement that did not end with 0 (IOMSG).
const std::string& io_message();

// Closes every unit (keeping the files). Registered as an exit handler by the first open.
void close_all_units();

// Closes every unit and forgets the last message, as in a new process (for the tests).
void reset_unit_io();

}  // namespace platform
