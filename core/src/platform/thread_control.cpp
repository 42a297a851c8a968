#include "platform/thread_control.h"

#include <immintrin.h>

#include <chrono>
#include <thread>

namespace keltrin::platform {

bool RecordingThreadControl::set_current_thread_priority(int priority) {
  std::lock_guard lock(mutex_);
  priorities_.push_back(priority);
  return accept_;
}

bool RecordingThreadControl::set_current_thread_affinity(std::uint64_t mask) {
  std::lock_guard lock(mutex_);
  affinities_.push_back(mask);
  return accept_;
}

void RecordingThreadControl::begin_1ms_timer_resolution() {
  std::lock_guard lock(mutex_);
  ++timer_resolution_requests_;
}

void RecordingThreadControl::pause() {
  _mm_pause();
}

void RecordingThreadControl::sleep_for(Duration duration) {
  if (duration > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(duration));
}

int RecordingThreadControl::timer_resolution_requests() const {
  std::lock_guard lock(mutex_);
  return timer_resolution_requests_;
}

std::vector<int> RecordingThreadControl::priorities() const {
  std::lock_guard lock(mutex_);
  return priorities_;
}

std::vector<std::uint64_t> RecordingThreadControl::affinities() const {
  std::lock_guard lock(mutex_);
  return affinities_;
}

}  // namespace keltrin::platform
