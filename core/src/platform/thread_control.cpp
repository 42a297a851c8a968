#include "platform/thread_control.h"

#include <immintrin.h>

#include <algorithm>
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

Duration measure_wake_lateness(WakeSignal& signal, Clock& clock, int count, Duration wait) {
  Duration latest = 0;
  for (int i = 0; i < count; ++i) {
    const Instant deadline = saturating_add(clock.now(), wait);
    // A wait may end early without a notification; like every caller, this one waits again.
    while (clock.now() < deadline) {
      if (signal.wait_until(deadline)) {
        signal.notify();
        return latest;
      }
    }
    latest = std::max(latest, clock.now() - deadline);
  }
  return latest;
}

}  // namespace keltrin::platform
