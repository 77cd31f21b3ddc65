/*
 * Keeps numbered points in memory up to a limit and puts the later ones in a scratch file under
 * the same number.
 */
#include "utils/stockfilter/section_stores.h"

#include <string>

#include "platform/console.h"
#include "platform/exit_handlers.h"
#include "platform/unit_io.h"

namespace stockfilter {
namespace {

[[noreturn]] void scratch_failed(int unit) {
  platform::con_error("Error on the scratch file of unit " + std::to_string(unit) + ": " +
                      platform::io_message() + "\n");
  platform::exit_program(1);
}

}  // namespace

void PagedPoints::append(StockPoint p) {
  ++count_;
  if (count_ <= memory_) {
    points_.push_back(p);
    return;
  }
  if (platform::write_rec(unit_, count_, {p.a, p.z}, platform::Handle::all) != 0) scratch_failed(unit_);
}

// Valid for n from 1 to count(); after clear(), old scratch records remain until append overwrites
// them.
StockPoint PagedPoints::get(int n) const {
  if (n <= memory_) return points_[static_cast<std::size_t>(n - 1)];
  StockPoint p{};
  if (platform::read_rec(unit_, n, {p.a, p.z}, platform::Handle::all) != 0) scratch_failed(unit_);
  return p;
}

}  // namespace stockfilter
