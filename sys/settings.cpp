/*
 * Holds the process-wide switches behind plain setters and getters; is_string_blank reads one of
 * them at each call, so a change takes effect at once.
 */
#include "sys/settings.h"

namespace sys {
namespace {

struct SettingsState {
  bool high_bytes_blank = true;
  bool old_wildcard = false;
  bool wmalloc_names_size = true;
};
SettingsState settings_state;

}  // namespace

void set_high_bytes_blank(bool on) { settings_state.high_bytes_blank = on; }
bool high_bytes_blank() { return settings_state.high_bytes_blank; }
void set_old_wildcard(bool on) { settings_state.old_wildcard = on; }
bool old_wildcard() { return settings_state.old_wildcard; }

// NUL is not a blank. Without the unsigned cast, byte 233 could be -23 where char is signed and
// fail both tests.
bool is_string_blank(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= 1 && u <= 32) return true;
  return u >= 128 && settings_state.high_bytes_blank;
}

void set_wmalloc_names_size(bool on) { settings_state.wmalloc_names_size = on; }
bool wmalloc_names_size() { return settings_state.wmalloc_names_size; }

void reset_settings() { settings_state = SettingsState{}; }

}  // namespace sys
