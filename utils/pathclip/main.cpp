// pathclip: clips the pass file named in $TMP/out against the contours of $TMP/mini.dat.
#include "platform/exit_handlers.h"
#include "sys/settings.h"
#include "utils/pathclip/clip_program.h"

int main() {
  sys::set_old_wildcard(true);
  sys::set_wmalloc_names_size(false);
  pathclip::outilmin();
  platform::exit_program(0);
}
