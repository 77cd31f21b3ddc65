#include "sys/settings.h"

namespace sys {
namespace {
bool g_high_bytes_blank = true;
bool g_old_wildcard = false;
}  // namespace

void set_high_bytes_blank(bool on) { g_high_bytes_blank = on; }
bool high_bytes_blank() { return g_high_bytes_blank; }
void set_old_wildcard(bool on) { g_old_wildcard = on; }
bool old_wildcard() { return g_old_wildcard; }

bool is_string_blank(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= 1 && u <= 32) return true;
  return u >= 128 && g_high_bytes_blank;
}

}  // namespace sys

namespace sys {
namespace {
bool g_wmalloc_names_size = true;
}  // namespace
void set_wmalloc_names_size(bool on) { g_wmalloc_names_size = on; }
bool wmalloc_names_size() { return g_wmalloc_names_size; }
}  // namespace sys
