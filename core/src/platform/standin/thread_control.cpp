#include <immintrin.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/thread_control.h"

namespace keltrin::platform {
namespace {

// A CI machine is shared: the stand-in records what it is asked instead of pinning or raising threads.
class RecordingThreadControl final : public ThreadControl {
 public:
  bool set_current_thread_priority(int priority) override {
    std::lock_guard lock(mutex_);
    record_.priorities.push_back(priority);
    return true;
  }
  bool set_current_thread_affinity(std::uint64_t mask) override {
    std::lock_guard lock(mutex_);
    record_.affinities.push_back(mask);
    return true;
  }
  void begin_1ms_timer_resolution() override {
    std::lock_guard lock(mutex_);
    ++record_.timer_resolution_requests;
  }
  void pause() override { _mm_pause(); }
  void sleep_for(Duration duration) override {
    if (duration > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(duration));
  }

  ThreadControlRecord record() {
    std::lock_guard lock(mutex_);
    return record_;
  }

 private:
  std::mutex mutex_;
  ThreadControlRecord record_;
};

RecordingThreadControl& instance() {
  static RecordingThreadControl* control = new RecordingThreadControl;  // never destroyed
  return *control;
}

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

ThreadControl& system_thread_control() {
  return instance();
}

ThreadControlRecord thread_control_record() {
  return instance().record();
}

}  // namespace keltrin::platform
