#include "platform/input_sink.h"

#include <windows.h>

#include <cstddef>
#include <vector>

namespace keltrin::platform {
namespace {

static_assert(sizeof(INPUT) == 40, "the x64 INPUT layout");
static_assert(INPUT_MOUSE == kInputMouse && INPUT_KEYBOARD == kInputKeyboard);
static_assert(KEYEVENTF_EXTENDEDKEY == kKeyEventExtendedKey && KEYEVENTF_KEYUP == kKeyEventKeyUp &&
              KEYEVENTF_UNICODE == kKeyEventUnicode && KEYEVENTF_SCANCODE == kKeyEventScanCode);
static_assert(MOUSEEVENTF_MOVE == kMouseEventMove && MOUSEEVENTF_LEFTDOWN == kMouseEventLeftDown &&
              MOUSEEVENTF_LEFTUP == kMouseEventLeftUp && MOUSEEVENTF_RIGHTDOWN == kMouseEventRightDown &&
              MOUSEEVENTF_RIGHTUP == kMouseEventRightUp && MOUSEEVENTF_MIDDLEDOWN == kMouseEventMiddleDown &&
              MOUSEEVENTF_MIDDLEUP == kMouseEventMiddleUp && MOUSEEVENTF_WHEEL == kMouseEventWheel &&
              MOUSEEVENTF_HWHEEL == kMouseEventHWheel && MOUSEEVENTF_ABSOLUTE == kMouseEventAbsolute);
static_assert(WHEEL_DELTA == kWheelDelta && VK_INSERT == kVkInsert);

INPUT to_win32(const InputRecord& r) {
  INPUT in{};
  in.type = r.type;
  if (r.type == kInputKeyboard) {
    in.ki.wVk = r.vk;
    in.ki.wScan = r.scan;
    in.ki.dwFlags = r.flags;
    in.ki.time = r.time;
    in.ki.dwExtraInfo = static_cast<ULONG_PTR>(r.extra_info);
  } else {
    in.mi.dx = r.dx;
    in.mi.dy = r.dy;
    // mouseData is a DWORD; the wheels read it as signed.
    in.mi.mouseData = static_cast<DWORD>(r.mouse_data);
    in.mi.dwFlags = r.flags;
    in.mi.time = r.time;
    in.mi.dwExtraInfo = static_cast<ULONG_PTR>(r.extra_info);
  }
  return in;
}

class Win32InputSink final : public InputSink {
 public:
  std::uint32_t send_input(std::span<const InputRecord> records) override {
    if (records.empty()) return 0;
    // Per thread, so that sends from different threads never share it, and kept, so that a send
    // does not allocate once it has grown.
    thread_local std::vector<INPUT> inputs;
    inputs.clear();
    for (const InputRecord& r : records) inputs.push_back(to_win32(r));
    return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  }
  std::uint32_t map_virtual_key(std::uint32_t vk) override { return MapVirtualKeyA(vk, MAPVK_VK_TO_VSC); }
  std::int16_t vk_key_scan(char c) override { return VkKeyScanA(c); }
};

}  // namespace

InputSink& system_input_sink() {
  // Never destroyed: the detached executor may still send while the process exits.
  static InputSink& sink = *new Win32InputSink();
  return sink;
}

}  // namespace keltrin::platform
