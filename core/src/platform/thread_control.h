// ThreadControl: what the runtime threads ask of the scheduler for the calling thread.
//
// The executor raises itself to time-critical priority on the first processor, the telemetry thread
// lowers itself, and the engine asks once for a 1 ms system timer so that timed waits wake promptly
// (on Windows also asking that the request be honoured while the program's windows are hidden).
// `pause` is one processor pause instruction (the body of a spin); `sleep_for` is a plain,
// uninterruptible sleep of the calling thread, high-resolution where the system offers it.
//
// WakeSignal is the timed wait the executor sleeps in: one thread waits until a deadline on the
// system clock or until another thread calls `notify`. On Windows it is an event and a
// high-resolution waitable timer where the system has one, because the standard library's timed
// waits there are rounded to whole milliseconds of the wall clock; the stand-in uses a condition
// variable on the monotonic clock. `measure_wake_lateness` times a few short waits of a signal, so a
// waiter can learn how coarse the system's timer is before it has to be on time.
//
// Thread safety: every ThreadControl method acts on the calling thread (or process-wide, for the
// timer) and may be called from any thread. The stand-in records requests instead of changing the
// scheduler, so tests and CI machines are not pinned or raised; its records are safe to read from any
// thread. A WakeSignal has one waiting thread at a time; `notify` may be called from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/clock.h"

namespace keltrin::platform {

inline constexpr int kThreadPriorityTimeCritical = 15;  // THREAD_PRIORITY_TIME_CRITICAL
inline constexpr int kThreadPriorityLowest = -2;        // THREAD_PRIORITY_LOWEST

class ThreadControl {
 public:
  virtual ~ThreadControl() = default;
  // Both return whether the system accepted the request; callers may ignore a refusal.
  virtual bool set_current_thread_priority(int priority) = 0;
  virtual bool set_current_thread_affinity(std::uint64_t mask) = 0;
  // timeBeginPeriod(1): process-wide, never undone.
  virtual void begin_1ms_timer_resolution() = 0;
  virtual void pause() = 0;
  virtual void sleep_for(Duration duration) = 0;
};

// The process's thread control: the Win32 calls, or the recording stand-in on Linux.
ThreadControl& system_thread_control();

// Records what it is asked for instead of changing the scheduler: the stand-in's thread control,
// and in both builds the one that tests hand to the callers. Priority and affinity requests are
// accepted, or refused when it is made with `accept` false. pause and sleep_for do what they say on
// the calling thread; only the requests are recorded.
class RecordingThreadControl final : public ThreadControl {
 public:
  explicit RecordingThreadControl(bool accept = true) : accept_(accept) {}

  bool set_current_thread_priority(int priority) override;
  bool set_current_thread_affinity(std::uint64_t mask) override;
  void begin_1ms_timer_resolution() override;
  void pause() override;
  void sleep_for(Duration duration) override;

  // What it has been asked for so far, in order.
  int timer_resolution_requests() const;
  std::vector<int> priorities() const;
  std::vector<std::uint64_t> affinities() const;

 private:
  const bool accept_;
  mutable std::mutex mutex_;
  int timer_resolution_requests_ = 0;
  std::vector<int> priorities_;
  std::vector<std::uint64_t> affinities_;
};

class WakeSignal {
 public:
  virtual ~WakeSignal() = default;
  // Wakes the waiter, or the next wait if nobody waits now; notifications do not add up.
  virtual void notify() = 0;
  // Waits until notified or until `deadline` on `system_clock()` (kForever: no deadline). True when
  // a notification ended the wait. It may also end early without one: callers check what they
  // waited for and wait again.
  virtual bool wait_until(Instant deadline) = 0;
};

// A new signal on the platform's own primitives.
std::unique_ptr<WakeSignal> make_wake_signal();

// How late the timed waits of `signal` wake: the latest of `count` waits of `wait` each, timed on
// `clock` (the clock its deadlines are on). A notification ends the measuring at once and is handed
// on (the signal is left notified), since it means the waiter is needed: the result then covers the
// waits that ran their course, 0 if none did.
Duration measure_wake_lateness(WakeSignal& signal, Clock& clock, int count, Duration wait);

}  // namespace keltrin::platform
