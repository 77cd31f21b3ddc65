// stockfilter: filters the stock model brut.usi of the current directory into brut.opt.
#include "platform/exit_handlers.h"
#include "sys/settings.h"
#include "utils/stockfilter/stock_filter.h"

int main() {
  sys::set_old_wildcard(true);
  sys::set_wmalloc_names_size(false);
  platform::exit_program(stockfilter::opcalsurf());
}
