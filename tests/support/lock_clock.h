#pragma once
// For the tests of the lock waits: a simulated clock in place of the system's while it lives,
// so that waiting out a stale lock takes no time. Header-only, for the tests that link the
// system library.
#include <cstdint>

#include "sys/lock_files.h"

namespace testkit {

// Starts phase_ms into a second; each pause between two polls moves it on by the pause, at
// once. One at a time.
class SimulatedLockClock {
 public:
  explicit SimulatedLockClock(int phase_ms = 0) {
    start_ = now_ = std::int64_t{1700000000} * 1000 + phase_ms;
    const sys::LockClock clock{[] { return now_ / 1000; }, [](int ms) { now_ += ms; }};
    sys::set_lock_clock(&clock);
  }
  ~SimulatedLockClock() { sys::set_lock_clock(nullptr); }
  SimulatedLockClock(const SimulatedLockClock&) = delete;
  SimulatedLockClock& operator=(const SimulatedLockClock&) = delete;

  // Simulated milliseconds since it started.
  std::int64_t waited_ms() const { return now_ - start_; }

 private:
  static inline std::int64_t now_ = 0;
  std::int64_t start_ = 0;
};

}  // namespace testkit
