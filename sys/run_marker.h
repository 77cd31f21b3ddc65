#pragma once
// The run marker and the error log. Programs of one work zone run one after the other; a
// program takes the marker $TMP/erreur.tmp (holding its name) when it starts and deletes it
// at a normal end, and an error report leaves it behind, so that the next program that takes
// it refuses to start until it is removed from outside. Error reports print a time stamp,
// the error's number and text and the program's name, and append the same three lines to the
// error log $TMP/kvnerror.prg. Both files are text files (CR LF).
//
// Every stop here is the plain stop ("Stop - Program terminated.", exit status 0) through the
// exit handlers.
#include <span>
#include <string_view>

namespace sys {

// The program-name block: 80 characters shared by the whole program, 80 NUL characters until
// a name is set. The marker and the reports write its content without trailing blanks (a NUL
// is no blank). A numerical module may overwrite it with its own identification line.
std::span<char, 80> kvnsccs();

// Sets the program-name block to name (its first 80 characters, blank-padded) and takes the
// marker with trtdeb(mode).
void trtini(int mode, std::string_view name);

// Takes the marker, once per run (later calls return at once): deletes $TMP/journal; in a
// mode other than 1, when the marker exists, prints the refusal lines with the first line of
// the marker and stops, leaving it in place; otherwise writes the marker anew (on failure:
// the name block and "Cannot open erreur.tmp", and a stop).
void trtdeb(int mode);

// Normal end: deletes the marker (whether it was there or not).
void trtfin(int dummy = 0);
void trtend(int dummy = 0);

// Error report and stop: takes the marker when this run has not yet, prints
// " *** The following error(s) occurred ***", the time stamp, the number line and the
// program line, appends the last three to the error log (or prints
// " Error opening kvnerror.prg. " with the status and the unit), and stops.
[[noreturn]] void trterr(int number, std::string_view text);

// Prints text without its trailing blanks as a list-directed line and appends the same line
// to the error log; the program goes on.
void trtmsg(std::string_view text);

// t := local hour, minute and second; 99, 99, 99 when the local time cannot be had.
void gettim(std::span<int, 3> t);

// d := local day of the month, month (1 to 12) and four-digit year; 99, 99, 9999 when the
// local time cannot be had.
void getdat(std::span<int, 3> d);

// code := 4, the code of this platform.
void platfm(int& code);
// family := 1 for codes 1 and 10, 2 for code 2, 3 for codes 3 to 8, else 0.
void pltfam(int code, int& family);
// Returns 1 for the codes 1, 2, 4, 5, 8 and 10, else 0.
int plttst(int code);
// v := 1.
void pltflg(int& v);

// The name block empty and the marker not taken, as in a new process (for the tests).
void reset_run_marker();

}  // namespace sys
