// The synthetic-input seam: the system's SendInput and the two keyboard-layout look-ups the key
// records need (MapVirtualKeyA with MAPVK_VK_TO_VSC, VkKeyScanA).
//
// `InputRecord` is our own portable copy of one Windows INPUT record (keyboard or mouse), with the
// same fields and flag values; the windows build converts it field by field to the real 40-byte
// INPUT, the Linux build hands it to the simulated desktop (platform/standin/input_sink.h).
//
// Thread safety: send_input is called by one thread at a time (the executor thread); the two layout
// look-ups may be called from any thread, also while another sends (the command thread reads hotkeys
// with vk_key_scan). On Windows they answer for the calling thread's keyboard layout. The stand-in's
// own contract is in its header.
#pragma once

#include <cstdint>
#include <span>

namespace keltrin::platform {

// INPUT.type
inline constexpr std::uint32_t kInputMouse = 0;
inline constexpr std::uint32_t kInputKeyboard = 1;

// KEYBDINPUT.dwFlags
inline constexpr std::uint32_t kKeyEventExtendedKey = 0x0001;
inline constexpr std::uint32_t kKeyEventKeyUp = 0x0002;
inline constexpr std::uint32_t kKeyEventUnicode = 0x0004;
inline constexpr std::uint32_t kKeyEventScanCode = 0x0008;

// MOUSEINPUT.dwFlags
inline constexpr std::uint32_t kMouseEventMove = 0x0001;
inline constexpr std::uint32_t kMouseEventLeftDown = 0x0002;
inline constexpr std::uint32_t kMouseEventLeftUp = 0x0004;
inline constexpr std::uint32_t kMouseEventRightDown = 0x0008;
inline constexpr std::uint32_t kMouseEventRightUp = 0x0010;
inline constexpr std::uint32_t kMouseEventMiddleDown = 0x0020;
inline constexpr std::uint32_t kMouseEventMiddleUp = 0x0040;
inline constexpr std::uint32_t kMouseEventWheel = 0x0800;
inline constexpr std::uint32_t kMouseEventHWheel = 0x1000;
inline constexpr std::uint32_t kMouseEventAbsolute = 0x8000;

// One notch of a mouse wheel, in wheel units (WHEEL_DELTA).
inline constexpr std::int32_t kWheelDelta = 120;

// Virtual keys the input layer names itself.
inline constexpr std::uint16_t kVkInsert = 45;

// One INPUT record. The keyboard fields (`vk`, `scan`) are used when `type` is kInputKeyboard, the
// mouse fields (`dx`, `dy`, `mouse_data`) when it is kInputMouse; the others belong to both. Unused
// fields stay 0, so two records compare equal exactly when Windows would see the same input.
struct InputRecord {
  std::uint32_t type = kInputMouse;
  std::uint16_t vk = 0;          // KEYBDINPUT.wVk
  std::uint16_t scan = 0;        // KEYBDINPUT.wScan (a UTF-16 unit with kKeyEventUnicode)
  std::int32_t dx = 0;           // MOUSEINPUT.dx
  std::int32_t dy = 0;           // MOUSEINPUT.dy
  std::int32_t mouse_data = 0;   // MOUSEINPUT.mouseData (signed wheel units for the wheels)
  std::uint32_t flags = 0;       // dwFlags of either kind
  std::uint32_t time = 0;        // time
  std::uint64_t extra_info = 0;  // dwExtraInfo

  bool is_keyboard() const { return type == kInputKeyboard; }

  static constexpr InputRecord keyboard(std::uint16_t vk, std::uint16_t scan, std::uint32_t flags) {
    InputRecord r;
    r.type = kInputKeyboard;
    r.vk = vk;
    r.scan = scan;
    r.flags = flags;
    return r;
  }
  static constexpr InputRecord mouse(std::int32_t dx, std::int32_t dy, std::int32_t mouse_data,
                                     std::uint32_t flags) {
    InputRecord r;
    r.type = kInputMouse;
    r.dx = dx;
    r.dy = dy;
    r.mouse_data = mouse_data;
    r.flags = flags;
    return r;
  }

  friend bool operator==(const InputRecord&, const InputRecord&) = default;
};

// The system's input entry points.
class InputSink {
 public:
  virtual ~InputSink() = default;

  // SendInput: offers the records in order and gives how many the system took, from the front
  // (0 when it refused them all).
  virtual std::uint32_t send_input(std::span<const InputRecord> records) = 0;

  // MapVirtualKeyA(vk, MAPVK_VK_TO_VSC): the scan code of a virtual key, 0 when there is none.
  virtual std::uint32_t map_virtual_key(std::uint32_t vk) = 0;

  // VkKeyScanA(c): virtual key in the low byte, shift state in the high byte; -1 when the keyboard
  // layout cannot produce the character.
  virtual std::int16_t vk_key_scan(char c) = 0;
};

// The process-wide sink of this build: the real SendInput on Windows, the simulated desktop's
// (platform::standin::desktop_input()) on Linux. Created on first use, never destroyed.
InputSink& system_input_sink();

}  // namespace keltrin::platform
