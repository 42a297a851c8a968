#include <windows.h>

#include <atomic>
#include <future>
#include <string>

#include "platform/hook_facility.h"
#include "util/thread.h"

namespace keltrin::platform {
namespace {

// The one queue both hook procedures feed. A hook procedure is a plain function with no context
// argument, so the queue is process-wide; it is never destroyed because the hook threads run until
// the process ends.
HookQueue& hook_queue() {
  static HookQueue* queue = new HookQueue;
  return *queue;
}

// Hook procedures run inside the system's input path: they translate, queue and pass the event on at
// once, and never swallow it.
LRESULT CALLBACK keyboard_proc(int code, WPARAM message, LPARAM lparam) {
  if (code == HC_ACTION) {
    const auto* raw = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lparam);
    KeyboardHookData data;
    if (raw != nullptr)
      data = {static_cast<std::uint32_t>(raw->vkCode), static_cast<std::uint32_t>(raw->flags)};
    if (auto event = translate_keyboard_hook(code, message, raw != nullptr ? &data : nullptr)) {
      hook_queue().push(*event);
    }
  }
  return CallNextHookEx(nullptr, code, message, lparam);
}

LRESULT CALLBACK mouse_proc(int code, WPARAM message, LPARAM lparam) {
  if (code == HC_ACTION) {
    const auto* raw = reinterpret_cast<const MSLLHOOKSTRUCT*>(lparam);
    MouseHookData data;
    if (raw != nullptr) data.flags = static_cast<std::uint32_t>(raw->flags);
    if (auto event = translate_mouse_hook(code, message, raw != nullptr ? &data : nullptr)) {
      hook_queue().push(*event);
    }
  }
  return CallNextHookEx(nullptr, code, message, lparam);
}

// Installs one low-level hook on a thread of its own and pumps that thread's messages for the rest of
// the process: the system calls a low-level hook procedure on the thread that installed it, and only
// while that thread waits for messages.
Result<void> start_hook_thread(int hook_id, HOOKPROC proc, const char* what) {
  auto installed = std::make_shared<std::promise<DWORD>>();
  std::future<DWORD> result = installed->get_future();
  auto pump = [hook_id, proc, installed] {
    HHOOK hook = SetWindowsHookExA(hook_id, proc, GetModuleHandleA(nullptr), 0);
    installed->set_value(hook != nullptr ? 0 : GetLastError());
    if (hook == nullptr) return;
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  };
  KELTRIN_TRY(util::spawn_detached(util::StackSize::k2MiB, std::move(pump)));
  const DWORD error = result.get();
  if (error != 0)
    return Err(std::string("could not install the ") + what + " hook: error " + std::to_string(error));
  return {};
}

class Win32HookFacility final : public HookFacility {
 public:
  Result<void> start() override {
    if (started_.exchange(true)) return Err("the hook facility was already started");
    if (auto keyboard = start_hook_thread(WH_KEYBOARD_LL, keyboard_proc, "keyboard"); !keyboard)
      return keyboard;
    return start_hook_thread(WH_MOUSE_LL, mouse_proc, "mouse");
  }

  HookPoll try_pop(HookEvent& out) override { return hook_queue().try_pop(out); }

 private:
  std::atomic<bool> started_{false};
};

}  // namespace

HookFacility& global_hook_facility() {
  static Win32HookFacility* facility = new Win32HookFacility;  // never destroyed, see hook_queue()
  return *facility;
}

}  // namespace keltrin::platform
