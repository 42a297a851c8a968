// <windows.h> must come before <mmsystem.h>.
#include <windows.h>

#include <immintrin.h>
#include <mmsystem.h>

#include <algorithm>

#include "platform/clock.h"
#include "platform/thread_control.h"

namespace keltrin::platform {
namespace {

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

class Win32ThreadControl final : public ThreadControl {
 public:
  bool set_current_thread_priority(int priority) override {
    return SetThreadPriority(GetCurrentThread(), priority) != 0;
  }
  bool set_current_thread_affinity(std::uint64_t mask) override {
    return SetThreadAffinityMask(GetCurrentThread(), static_cast<DWORD_PTR>(mask)) != 0;
  }
  void begin_1ms_timer_resolution() override {
    timeBeginPeriod(1);
    // Windows 11 stops honouring the request for a process whose windows are hidden or minimized,
    // which is how a macro player usually runs; this asks it to keep the 1 ms timer then too.
    // Older systems (and Wine) refuse it; the executor's waits measure their own lateness anyway.
    PROCESS_POWER_THROTTLING_STATE state{};
    state.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION;
    state.ControlMask = PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION;
    state.StateMask = 0;
    SetProcessInformation(GetCurrentProcess(), ProcessPowerThrottling, &state, sizeof state);
  }
  void pause() override { _mm_pause(); }
  void sleep_for(Duration duration) override {
    if (duration <= 0) return;
    // A high-resolution waitable timer sleeps to the 100 ns tick where the system has one; older
    // systems (and Wine) refuse the flag and get an ordinary waitable timer instead.
    HANDLE timer =
        CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (timer == nullptr) timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    if (timer == nullptr) {
      Sleep(static_cast<DWORD>((duration + 999'999) / 1'000'000));
      return;
    }
    LARGE_INTEGER due;
    due.QuadPart = -((duration + 99) / 100);  // relative, in 100 ns units
    if (SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) WaitForSingleObject(timer, INFINITE);
    CloseHandle(timer);
  }
};

// A timed wait on an auto-reset event and a waitable timer together. The standard library's timed
// waits in this build go through a POSIX layer that converts deadlines to the wall clock and rounds
// them to milliseconds; a high-resolution timer wakes to the 100 ns tick where the system has one.
class Win32WakeSignal final : public WakeSignal {
 public:
  Win32WakeSignal()
      : event_(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
        timer_(CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                      TIMER_ALL_ACCESS)) {
    if (timer_ == nullptr) timer_ = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
  }
  ~Win32WakeSignal() override {
    if (timer_ != nullptr) CloseHandle(timer_);
    if (event_ != nullptr) CloseHandle(event_);
  }
  Win32WakeSignal(const Win32WakeSignal&) = delete;
  Win32WakeSignal& operator=(const Win32WakeSignal&) = delete;

  void notify() override {
    if (event_ != nullptr) SetEvent(event_);
  }

  bool wait_until(Instant deadline) override {
    if (event_ == nullptr) {
      // Out of handles: wake every millisecond and let the caller look for itself.
      Sleep(1);
      return false;
    }
    if (deadline == kForever) return WaitForSingleObject(event_, INFINITE) == WAIT_OBJECT_0;
    const Duration left = deadline - system_clock().now();
    if (left <= 0) return WaitForSingleObject(event_, 0) == WAIT_OBJECT_0;
    constexpr Duration kDay = 86'400 * 1'000 * kNanosPerMilli;
    if (left > kDay || timer_ == nullptr) {
      // Far deadlines need no precision: the caller waits again for what is left.
      const Duration piece = std::min(left, kDay);
      return WaitForSingleObject(event_, static_cast<DWORD>((piece + kNanosPerMilli - 1) / kNanosPerMilli)) ==
             WAIT_OBJECT_0;
    }
    LARGE_INTEGER due;
    due.QuadPart = -((left + 99) / 100);  // relative, in 100 ns units
    // Setting the timer also clears a signal left over from a wait that the event ended.
    if (!SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE)) {
      return WaitForSingleObject(event_, static_cast<DWORD>((left + kNanosPerMilli - 1) / kNanosPerMilli)) ==
             WAIT_OBJECT_0;
    }
    HANDLE handles[2] = {event_, timer_};
    // A timer left running after the event ended the wait is not cancelled: under Wine that would be
    // one more round trip to the server between a Stop and the executor acting on it. If it fires
    // unwatched, the next SetWaitableTimer starts it afresh, and at worst one later wait ends early,
    // which callers wait again after.
    return WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0;
  }

 private:
  HANDLE event_;
  HANDLE timer_;
};

}  // namespace

std::unique_ptr<WakeSignal> make_wake_signal() {
  return std::make_unique<Win32WakeSignal>();
}

ThreadControl& system_thread_control() {
  static Win32ThreadControl* control = new Win32ThreadControl;  // never destroyed: see header
  return *control;
}

}  // namespace keltrin::platform
