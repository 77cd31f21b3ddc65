#pragma once
// The program stockfilter: the stock model brut.usi (parallel sections of (a, z) points, in the
// current directory) becomes the filtered model brut.opt, in which each section keeps only the
// stretches that a neighbouring section has material near (within 1.8 times the tool size of
// calsurf.par), and the display file sec.res of its first and every ninth further section.
#include "utils/stockfilter/section_stores.h"

namespace stockfilter {

// The identification line of the section loader, shown when dbug.dat exists.
constexpr const char* kLoaderIdentification = "@(#)calzd\t1.0";

// The program's run; returns its exit status: 0 at its end (a model file shorter than its
// first reading showed ends with the plain stop instead), 1 with a message when brut.usi is
// missing or malformed (brut.opt and sec.res are then removed). A missing or short calsurf.par
// is a file error of the platform (status 1).
int opcalsurf(const StoreLimits& limits = {});

}  // namespace stockfilter
