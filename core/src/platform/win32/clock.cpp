#include <windows.h>

#include "platform/clock.h"

namespace keltrin::platform {
namespace {

class PerformanceCounterClock final : public Clock {
 public:
  PerformanceCounterClock() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    frequency_ = frequency.QuadPart;
  }
  Instant now() override {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    // Split into whole seconds and the rest so that the product cannot overflow.
    const std::int64_t seconds = counter.QuadPart / frequency_;
    const std::int64_t rest = counter.QuadPart % frequency_;
    return seconds * 1'000'000'000 + rest * 1'000'000'000 / frequency_;
  }

 private:
  std::int64_t frequency_ = 1;
};

}  // namespace

Clock& system_clock() {
  static PerformanceCounterClock* clock = new PerformanceCounterClock;  // never destroyed: see header
  return *clock;
}

}  // namespace keltrin::platform
