#pragma once
// For the tests of the lock waits: a simulated clock in place of the system's while it lives,
// so that waiting out a stale lock takes no time. Header-only, for the tests that link the
// system library.
#include <cstdint>

#include "sys/lock_files.h"

namespace testkit {

// Starts phase_ms into a second; each pause between two polls moves it on by the pause, at
// once, and then calls after_pause (when given) with the simulated milliseconds since the
// start, so that a test can make something happen at a moment of the wait. One at a time.
class SimulatedLockClock {
 public:
  using AfterPause = void (*)(std::int64_t waited_ms);

  explicit SimulatedLockClock(int phase_ms = 0, AfterPause after_pause = nullptr) {
    start_ = now_ = std::int64_t{1700000000} * 1000 + phase_ms;
    after_pause_ = after_pause;
    const sys::LockClock clock{[] { return now_ / 1000; }, [](int ms) {
                                 now_ += ms;
                                 if (after_pause_ != nullptr) after_pause_(now_ - start_);
                               }};
    sys::set_lock_clock(&clock);
  }
  ~SimulatedLockClock() { sys::set_lock_clock(nullptr); }
  SimulatedLockClock(const SimulatedLockClock&) = delete;
  SimulatedLockClock& operator=(const SimulatedLockClock&) = delete;

  // Simulated milliseconds since it started.
  std::int64_t waited_ms() const { return now_ - start_; }

 private:
  static inline std::int64_t now_ = 0;
  static inline std::int64_t start_ = 0;
  static inline AfterPause after_pause_ = nullptr;
};

}  // namespace testkit
