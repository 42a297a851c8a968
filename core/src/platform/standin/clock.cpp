#include <chrono>

#include "platform/clock.h"

namespace keltrin::platform {
namespace {

class SteadyClock final : public Clock {
 public:
  Instant now() override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};

}  // namespace

Clock& system_clock() {
  static SteadyClock* clock = new SteadyClock;  // never destroyed: detached threads read it at exit
  return *clock;
}

}  // namespace keltrin::platform
