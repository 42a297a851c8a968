// The global low-level hook facility: every key and mouse-button event of the desktop, as records in
// arrival order.
//
// On Windows the facility installs a low-level keyboard hook and a low-level mouse hook, each on a
// thread of its own that pumps messages so that the system can call the hook procedure. The hook
// procedures only translate the event into a record, queue it and pass the event on: they never
// swallow input and never wait, because the system drops hooks that are slow to return. On Linux a
// stand-in facility (platform/standin/hook_facility.h) is a queue that tests and tools push records
// into, and into which the stand-in SendInput feeds back every key and button it accepts, marked
// injected, as Windows does.
//
// The translation from a hook's message and flags to a record is portable, so that its mapping is
// tested on every build.
//
// Thread safety: HookQueue::push may be called from any number of threads at once; try_pop and close
// from one consumer thread (try_pop never waits). HookFacility::start may be called from any thread;
// try_pop only from the one thread that consumes the events.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <variant>

#include "util/result.h"

namespace keltrin::platform {

enum class KeyTransition : std::uint8_t { Down, Up, Other };

// Whether the system marked the event as synthesised by a program (SendInput and the like). Unknown
// when the hook was given no event data at all.
enum class Injected : std::uint8_t { No, Yes, Unknown };

struct KeyboardHookEvent {
  std::uint32_t vk_code = 0;
  KeyTransition transition = KeyTransition::Other;
  Injected injected = Injected::No;
  friend bool operator==(const KeyboardHookEvent&, const KeyboardHookEvent&) = default;
};

enum class MouseHookKind : std::uint8_t { ButtonDown, ButtonUp, Other };
// The X buttons, and moves and wheel turns, carry Other.
enum class MouseHookButton : std::uint8_t { Left, Right, Middle, Other };

struct MouseHookEvent {
  MouseHookKind kind = MouseHookKind::Other;
  MouseHookButton button = MouseHookButton::Other;
  Injected injected = Injected::No;
  friend bool operator==(const MouseHookEvent&, const MouseHookEvent&) = default;
};

using HookEvent = std::variant<KeyboardHookEvent, MouseHookEvent>;

// What a non-waiting read of the queue found. Closed is reported only once every queued record has
// been taken.
enum class HookPoll : std::uint8_t { Event, Empty, Closed };

// The hook message codes and flags the translation reads, with the values Windows gives them; kept
// here so that the mapping is one portable function.
inline constexpr int kHookCodeAction = 0;  // HC_ACTION
inline constexpr std::uintptr_t kMsgKeyDown = 0x0100, kMsgKeyUp = 0x0101;
inline constexpr std::uintptr_t kMsgSysKeyDown = 0x0104, kMsgSysKeyUp = 0x0105;
inline constexpr std::uintptr_t kMsgMouseMove = 0x0200;
inline constexpr std::uintptr_t kMsgLButtonDown = 0x0201, kMsgLButtonUp = 0x0202, kMsgLButtonDblClk = 0x0203;
inline constexpr std::uintptr_t kMsgRButtonDown = 0x0204, kMsgRButtonUp = 0x0205, kMsgRButtonDblClk = 0x0206;
inline constexpr std::uintptr_t kMsgMButtonDown = 0x0207, kMsgMButtonUp = 0x0208, kMsgMButtonDblClk = 0x0209;
inline constexpr std::uintptr_t kMsgMouseWheel = 0x020A;
inline constexpr std::uintptr_t kMsgXButtonDown = 0x020B, kMsgXButtonUp = 0x020C, kMsgXButtonDblClk = 0x020D;
inline constexpr std::uintptr_t kMsgMouseHWheel = 0x020E;
inline constexpr std::uint32_t kKeyFlagLowerIlInjected = 0x02;    // LLKHF_LOWER_IL_INJECTED
inline constexpr std::uint32_t kKeyFlagInjected = 0x10;           // LLKHF_INJECTED
inline constexpr std::uint32_t kMouseFlagInjected = 0x01;         // LLMHF_INJECTED
inline constexpr std::uint32_t kMouseFlagLowerIlInjected = 0x02;  // LLMHF_LOWER_IL_INJECTED

// The parts of the keyboard and mouse hook structures the translation needs.
struct KeyboardHookData {
  std::uint32_t vk_code = 0;
  std::uint32_t flags = 0;
};
struct MouseHookData {
  std::uint32_t flags = 0;
};

// The record a hook procedure queues for one call, or none when the call carries no event (a code
// other than HC_ACTION). A null data pointer gives a record whose injected mark is Unknown; for the
// keyboard its code is then 0, which names no key.
std::optional<HookEvent> translate_keyboard_hook(int code, std::uintptr_t message,
                                                 const KeyboardHookData* data);
std::optional<HookEvent> translate_mouse_hook(int code, std::uintptr_t message, const MouseHookData* data);

// Anything the hook thread can read records from without waiting.
class HookEventSource {
 public:
  virtual ~HookEventSource() = default;
  virtual HookPoll try_pop(HookEvent& out) = 0;
};

// First-in-first-out across all producers: records come out in the order the pushes took the lock,
// whichever thread made them.
class HookQueue final : public HookEventSource {
 public:
  // Dropped once the queue is closed: nobody will read it.
  void push(const HookEvent& event);
  HookPoll try_pop(HookEvent& out) override;
  // Tells the consumer that no producer is left, once it has taken what is queued.
  void close();

 private:
  std::mutex mutex_;
  std::deque<HookEvent> events_;
  bool closed_ = false;
};

class HookFacility : public HookEventSource {
 public:
  // Installs the keyboard hook, then the mouse hook. Fails when the facility was started before in
  // this process, or when the system refuses a hook.
  virtual Result<void> start() = 0;
};

// The process-wide facility: the real hooks on Windows, the stand-in elsewhere. Created on first use
// and never destroyed, since the hook threads run until the process ends.
HookFacility& global_hook_facility();

}  // namespace keltrin::platform
