#pragma once
// Numbered-unit files of the numerical code: the name is resolved first (variables and path
// lists), a free unit number can be asked for, and text files are opened for reading, for
// writing afresh or for appending, with a small table of status codes or, on request, a fatal
// stop. Names are fixed-field texts (trailing blanks are no content); resolved names are held
// in 200 characters.
#include <string_view>

namespace sys {

// Status codes of opensq.
constexpr int kOpensqOk = 0;
constexpr int kOpensqFailed = 1;      // open failed, or a blank name in mode 2 or 3
constexpr int kOpensqNotDeleted = 2;  // the old file could not be deleted (mode 2)
constexpr int kOpensqMissing = 3;     // file missing, or a blank name (mode 1)
constexpr int kOpensqNoEnd = 4;       // positioning at the end failed (mode 3)
constexpr int kOpensqNoRewind = 5;    // rewinding failed (modes 1 and 2)

// Opens a sequential formatted file on unit. |iomode| 1 reads an existing file, 2 creates it
// (an existing file is deleted and made anew), 3 appends (a missing file is created; a last
// line without a line end is ended first). ierr := one of the codes above; on a failure a
// unit left connected is closed. A negative iomode turns any failure into the fatal stop
// "Fichier <name> iomode= %, err= %"; a mode other than 1 to 3 always stops with "mode=%".
void opensq(int unit, std::string_view name, int iomode, int& ierr);

// The same operation under its second name.
void ouvseq(int unit, std::string_view name, int iomode, int& ierr);

// Returns the first unit number from 3 upward that is not connected (units 1 and 2 are never
// handed out).
int lunlib();

// Returns true when name resolves with status 0: a plain name whose file exists (wildcards
// match), or a '?' path list with the file in one of its directories.
bool fexist(std::string_view name);

// Opens a sequential unformatted file on unit; ierr := the status of the name's resolution.
// mode 2: the file is deleted and created anew (ierr is then usually kFileMissing, the file having
// been missing); any other mode: the existing file is opened and rewound when ierr is 0, and
// nothing is opened otherwise. An open that fails here ends the program with exit status 1.
void opensu(int unit, std::string_view name, int mode, int& ierr);

// v := 960.
void val960(int& v);

}  // namespace sys
