// rolandpost: converts the NC programs listed in ncfile.lis into Roland command files.
#include "platform/exit_handlers.h"
#include "sys/settings.h"
#include "utils/rolandpost/roland_post.h"

int main() {
  sys::set_old_wildcard(true);
  rolandpost::pproland();
  platform::exit_program(0);
}
