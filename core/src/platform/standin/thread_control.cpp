#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "platform/thread_control.h"

namespace keltrin::platform {

ThreadControl& system_thread_control() {
  // A CI machine is shared: the stand-in records what it is asked instead of pinning or raising
  // threads.
  static RecordingThreadControl* control = new RecordingThreadControl;  // never destroyed
  return *control;
}

namespace {

// The system clock of the stand-in is the steady clock, so deadlines convert one to one.
class ConditionWakeSignal final : public WakeSignal {
 public:
  void notify() override {
    {
      std::lock_guard lock(mutex_);
      notified_ = true;
    }
    ready_.notify_one();
  }
  bool wait_until(Instant deadline) override {
    std::unique_lock lock(mutex_);
    if (deadline == kForever) {
      ready_.wait(lock, [&] { return notified_; });
    } else {
      // In pieces of a day at most, so that no arithmetic inside the library can overflow.
      const auto now = std::chrono::steady_clock::now();
      const auto left = std::chrono::nanoseconds(deadline) - now.time_since_epoch();
      const auto piece = std::min<std::chrono::steady_clock::duration>(left, std::chrono::hours(24));
      ready_.wait_until(lock, now + piece, [&] { return notified_; });
    }
    return std::exchange(notified_, false);
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  bool notified_ = false;
};

}  // namespace

std::unique_ptr<WakeSignal> make_wake_signal() {
  return std::make_unique<ConditionWakeSignal>();
}

}  // namespace keltrin::platform
