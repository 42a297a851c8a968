#include <immintrin.h>

#include <chrono>
#include <mutex>
#include <thread>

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

}  // namespace

ThreadControl& system_thread_control() {
  return instance();
}

ThreadControlRecord thread_control_record() {
  return instance().record();
}

}  // namespace keltrin::platform
