// Fuzz target for the message file reader: any bytes as a file, loaded into a new store and
// merged into a second one, then every entry looked up. A load error is the reader's own
// report; it must never crash, hang or leak.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "sys/environment.h"
#include "sys/messages.h"
#include "sys/reports.h"
#include "tests/support/fuzz_installation.h"

namespace {

struct LoadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void throwing_fatal(const char* text) { throw LoadError(text); }

std::string g_dir;

void setup() {
  g_dir = testkit::make_fuzz_installation("[var]\nKNOWN = abc\n[path]\nENV =\n", false);
  sys::set_hooks(nullptr, throwing_fatal, nullptr);
}

void look_up_everything(sys::MessageStore* s) {
  for (int i = 0; i < sys::section_count(s); ++i) {
    for (int j = 0; j < sys::message_count(s, i); ++j) {
      std::string text = sys::get_message(s, i, j);
      size_t eq = text.find('=');
      if (eq != std::string::npos) sys::get_parameter(s, i, text.substr(0, eq));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (g_dir.empty()) setup();
  const std::string file = g_dir + "/input.cfg";
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  sys::MessageStore* first = nullptr;
  sys::MessageStore* merged = nullptr;
  try {
    first = sys::load_messages(nullptr, file);
    look_up_everything(first);
    merged = sys::create_messages();
    sys::add_section(merged, "var");
    merged = sys::load_messages(merged, file);
    look_up_everything(merged);
  } catch (const LoadError&) {
  }
  sys::free_messages(first);
  sys::free_messages(merged);
  return 0;
}
