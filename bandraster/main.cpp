// bandraster: covers the band of a radius around a closed boundary curve with raster lines
// in X and in Y and writes the interval end points (see band_run.h).
#include "bandraster/band_run.h"

int main() { return bandraster::offsetc(); }
