/*
 * Keeps one process-wide hook and calls it ahead of the system routine that ends the program, so
 * that a hook that throws prevents that routine from being reached.
 */
#include "bandraster/entity_stops.h"

#include <vector>

#include "platform/console.h"
#include "sys/reports.h"

namespace bandraster {
namespace {

struct StopState {
  EntityStopHook hook = nullptr;
} stop_state;

}  // namespace

EntityStopHook set_entity_stop_hook(EntityStopHook hook) {
  EntityStopHook old = stop_state.hook;
  stop_state.hook = hook;
  return old;
}

void notify_entity_stop(const std::string& what) {
  if (stop_state.hook != nullptr) stop_state.hook(what);
}

void entity_fatal(std::string_view tag, std::string_view text, std::initializer_list<int> values) {
  // Copied once and used twice, so the hook and the report get the same values.
  const std::vector<int> v(values);
  notify_entity_stop(std::string(tag) + " : " + sys::errfat_text(text, v));
  sys::errfat(tag, text, v);
}

void entity_plain_stop(const std::string& what) {
  notify_entity_stop(what);
  platform::plain_stop();
}

}  // namespace bandraster
