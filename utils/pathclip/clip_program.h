#pragma once
// The program pathclip: the contours of $TMP/mini.dat, the name of the pass file in $TMP/out,
// the pass file clipped into $TMP/outil.xxx (the pieces outside the contours when
// $TMP/inverse.tmp exists). It takes the run marker and reports its errors through it.
#include <string>
#include <string_view>

#include "utils/pathclip/path_clip.h"

namespace pathclip {

// Reads the contour file (two lines ignored, then x y lines; x of 99998 or more ends a
// contour). A missing file or an unreadable line is an error report.
Contours read_contours(std::string_view name);

// True when the name given in $TMP/out is a plain file name of $TMP: 1 to 20 characters,
// none of them a separator, "$", "?", "*" or "#", no "..", and not "." itself.
bool plain_pass_name(std::string_view name);

// The clipping driver: the pass file name (checked by the caller) in $TMP, joined to it
// without expansion, clipped into $TMP/outil.xxx.
void outil(const Contours& contours, std::string_view name);

// The program's run, from the run marker to its deletion.
void outilmin();

}  // namespace pathclip
