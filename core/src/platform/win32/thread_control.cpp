// <windows.h> must come before <mmsystem.h>.
#include <windows.h>

#include <immintrin.h>
#include <mmsystem.h>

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
  void begin_1ms_timer_resolution() override { timeBeginPeriod(1); }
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

}  // namespace

ThreadControl& system_thread_control() {
  static Win32ThreadControl* control = new Win32ThreadControl;  // never destroyed: see header
  return *control;
}

}  // namespace keltrin::platform
