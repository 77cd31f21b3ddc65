#pragma once
// Record files addressed by file base units: opening sequential and direct record files with
// their header checks, closing them (the pending record and the header written back), and the
// exit handler that closes every file still open at program end.
#include <string_view>

namespace sys {

// A unit whose descriptor is not open (newest block first, its units in increasing order; a new
// block of 16 when all are open). Returns the unit, or kNoMemory when no block can be allocated.
// The first call registers fb_close_all as an exit handler.
int fb_free_unit();

// Opens a sequential record file. unit 0 asks for a free unit, stored back into unit. Modes: 1
// read, 2 create or truncate, 3 update an existing file. status := 0, kBadUnit no descriptor,
// kWrongMode name of 128 characters or more, bad mode or a direct file, kUnitOpen unit already
// open, kFileMissing cannot open or create, kReadError short header or record header, or (mode 3)
// a file that ends before its last record, kWriteError short write of the new header, kBadMagic
// bad magic or a header that cannot be true, kNoMemory no memory. Returns status.
int fbopens(int& unit, std::string_view name, int mode, int& status);

// Opens a direct record file with the layout text format. Modes: 1 read, 2 delete and create, 3
// update (create when missing). status := 0, kBadUnit, kWrongMode (name too long, bad mode,
// sequential file), kUnitOpen, kFileMissing, kReadError (also a file shorter than the records
// its header counts, in mode 3 or kept by mode 2), kWriteError, kBadMagic, kBadFormat bad layout
// or stored format text, kTooLong count too large, kMismatch the stored format text differs,
// kNoMemory. Returns status.
int fbopend(int& unit, std::string_view name, int mode, std::string_view format, int& status);

// Writes the pending record, then (modes 2 and 3, when anything was written to the file) the
// header and the format text, and closes the file and frees the unit whatever failed. Returns 0,
// kBadUnit no descriptor, kNotOpen not open, or the first failure of the pending record
// (kWriteError, kTooLong) or of the header (kWriteError).
int fb_close(int unit);

// Closes every open record file, marking each as closed by the handler (header byte 156), and
// frees the unit table. Runs at program exit.
void fb_close_all();

// Fixed-field forms.
// unit := a free unit and status 0, or unit 0 and status the negative code.
void fbunit(int& unit, int& status);
// status := fb_close(unit).
void fbclos(int unit, int& status);

// Opens a direct record file by its fixed-field name: expanded and normalised in 384
// characters, and resolved in its path list when the result still holds a ','. status := the
// resolution's code when it failed, else that of fbopend. Returns status.
int wfbopend(int& unit, std::string_view name, int mode, std::string_view format, int& status);

// Deletes the record file (or any file) name: expanded and normalised, and resolved in its
// path list when it holds one, as wfbopend does. status := 0, kFileMissing when the file cannot be
// deleted (also when it does not exist), or the code of a resolution that failed.
void wfbdel(std::string_view name, int& status);

// The last status kept by unit, or kBadUnit when it has no descriptor.
int fb_last_status(int unit);

// The record count of the file open on unit, or kBadUnit / kNotOpen.
int fb_record_count(int unit);

// Number of record units whose file is open (for tests and diagnostics).
int fb_open_count();

// Closes every record file as fb_close_all does and forgets the unit table, as in a new
// process (for the tests).
void reset_record_files();

}  // namespace sys
