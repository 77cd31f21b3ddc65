#include "utils/progress_bar.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/console.h"

namespace utils {
namespace {

constexpr int kBarWidth = 30;

struct ProgressState {
  int drawn = 0;
};
ProgressState progress_state;

}  // namespace

void show_progress(const int& total, const int& done) {
  const int t = total < 1 ? 1 : total;
  // In 64 bits: done * 30 passes the 32-bit range for counts above 71 million.
  std::int64_t s = static_cast<std::int64_t>(done) * kBarWidth / t;
  if (s < 0) s = -s;
  if (s > kBarWidth) s = kBarWidth;
  const int stars = static_cast<int>(s);

  if (done == 0) {
    platform::con_write("\r 10-20-30-40-50-60-70-80-90-100%\n\n");
    progress_state.drawn = 0;
  }
  if (progress_state.drawn < stars) {
    platform::con_write("\r " + std::string(static_cast<std::size_t>(stars), '*') + "\r");
    if (stars == kBarWidth) {
      platform::con_write("\n\n");
      progress_state.drawn = 0;
    } else {
      platform::con_flush();
      progress_state.drawn = stars;
    }
  } else {
    progress_state.drawn = stars;
  }
}

void progress_cr() {
  platform::con_write("\r");
  platform::con_flush();
}

void clear_console() {
  // The original ran the command interpreter's "cls"; the terminal's own clear sequence does
  // the same without starting a shell.
  platform::con_write("\x1b[2J\x1b[H");
  platform::con_flush();
}

int progress_drawn() { return progress_state.drawn; }

void reset_progress() { progress_state.drawn = 0; }

}  // namespace utils
