/*
 * Turns a macro's keys, buttons and pointer moves into platform input records and tracks what it
 * holds so that all of it can be let go. InputInjector queues keyboard, button and relative-move
 * records into an InputBatch, which stays bounded and never loses a release. HeldInputs lists held
 * keys and buttons and keeps the sub-pixel rest of relative moves. Keys without a usable scan code
 * go through the fallback input instead of the batch, as do absolute moves and the wheel. A flush
 * hands the whole batch to the sink and drops only what it accepted.
 */
#include "macro_engine/input.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "logging/log.h"
#include "macro_engine/log_target.h"
#include "util/unicode.h"

namespace keltrin::macro_engine {
namespace {

using Kind = KeyCode::Kind;
using platform::InputRecord;

// Notches per scroll_wheel call; the sign picks the direction.
constexpr std::int32_t kScrollNotches = 3;

// Moves the last element into the found slot instead of shifting, so order is not kept. A value
// that is not listed is ignored.
template <class T>
void remove_swapping_last(std::vector<T>& list, const T& value) {
  auto it = std::find(list.begin(), list.end(), value);
  if (it == list.end()) return;
  *it = list.back();
  list.pop_back();
}

// Appends only when absent, so a button added twice is listed once and one removal clears it.
template <class T>
void add_once(std::vector<T>& list, const T& value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

}  // namespace

// ---- InputBatch ----

bool InputBatch::is_release(const InputRecord& r) {
  // Keyboard records count as releases by the key-up flag. Mouse records count only by a button-up
  // flag, so moves and presses both count as presses.
  if (r.is_keyboard()) return (r.flags & platform::kKeyEventKeyUp) != 0;
  constexpr std::uint32_t kUps =
      platform::kMouseEventLeftUp | platform::kMouseEventRightUp | platform::kMouseEventMiddleUp;
  return (r.flags & kUps) != 0;
}

void InputBatch::push(const InputRecord& record) {
  // Below kMaxPendingRecords the record is simply appended in order.
  if (records_.size() < kMaxPendingRecords) {
    records_.push_back(record);
    return;
  }
  // SendInput has refused for a while (an elevated window has the focus, say). Replaying a long
  // stale backlog into whatever gets the focus next would be worse than losing it, but every
  // release must survive so that no key or button stays down.
  if (!dropping_) {
    LOG_WARN(kLogTarget, "[macro_engine] input batch full ({} records unsent), dropping the oldest presses",
             records_.size());
    dropping_ = true;
  }
  // Evicting the oldest non-release keeps the batch at its cap while every release and the order
  // of the rest survive.
  auto oldest_press =
      std::find_if(records_.begin(), records_.end(), [](const InputRecord& r) { return !is_release(r); });
  if (oldest_press != records_.end()) {
    records_.erase(oldest_press);
    records_.push_back(record);
    return;
  }
  // Only releases are waiting: a new press or move is the one to go.
  if (!is_release(record)) return;
  // With no press left between them, an earlier copy of the same release is redundant. Distinct
  // releases are few (one per key and button), so the batch stays bounded.
  auto same = std::find(records_.begin(), records_.end(), record);
  // Erasing the earlier copy and appending moves the release after everything else queued.
  if (same != records_.end()) records_.erase(same);
  records_.push_back(record);
}

// Drops the records the sink accepted; n beyond the size is clamped. Once empty, a later overflow
// warns again.
void InputBatch::drop_front(std::size_t n) {
  records_.erase(records_.begin(),
                 records_.begin() + static_cast<std::ptrdiff_t>(std::min(n, records_.size())));
  if (records_.empty()) dropping_ = false;
}

// ---- HeldInputs ----

void HeldInputs::add_key(KeyCode key) {
  add_once(keys_, key);
}
void HeldInputs::remove_key(KeyCode key) {
  remove_swapping_last(keys_, key);
}
void HeldInputs::add_button(MouseButton button) {
  add_once(buttons_, button);
}
void HeldInputs::remove_button(MouseButton button) {
  remove_swapping_last(buttons_, button);
}

// Also forgets the sub-pixel remainders, so a fraction left by one macro does not shift the next.
void HeldInputs::clear() {
  keys_.clear();
  buttons_.clear();
  remainder_x = 0.0;
  remainder_y = 0.0;
}

// ---- records ----

std::int32_t saturating_trunc(double value) {
  // Truncates toward zero and clamps to the int32 range. NaN gives 0, 2.9 gives 2, -2.9 gives -2,
  // and 1e12 gives the int32 maximum.
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

InputRecord mouse_button_record(MouseButton button, KeyDirection direction) {
  const bool down = direction == KeyDirection::Press;
  std::uint32_t flags = 0;
  switch (button) {
    case MouseButton::Left:
      flags = down ? platform::kMouseEventLeftDown : platform::kMouseEventLeftUp;
      break;
    case MouseButton::Right:
      flags = down ? platform::kMouseEventRightDown : platform::kMouseEventRightUp;
      break;
    case MouseButton::Middle:
      flags = down ? platform::kMouseEventMiddleDown : platform::kMouseEventMiddleUp;
      break;
  }
  // Button records carry no movement; only the flags differ.
  return InputRecord::mouse(0, 0, 0, flags);
}

// Maps fixed key kinds to a virtual-key code and whether the extended flag is needed. Code 0 means
// no fixed code, which the caller resolves through the layout or the fallback.
VirtualKey virtual_key_of(KeyCode key) {
  switch (key.kind) {
    case Kind::Enter:
      return {13, false};
    case Kind::Space:
      return {32, false};
    case Kind::Tab:
      return {9, false};
    case Kind::Shift:
      return {16, false};
    case Kind::Control:
      return {17, false};
    case Kind::Alt:
      return {18, false};
    // The Windows key's scan code is E0-prefixed; without the extended flag scan 0x5B is another key.
    case Kind::Meta:
      return {91, true};
    case Kind::Escape:
      return {27, false};
    case Kind::CapsLock:
      return {20, false};
    case Kind::Backspace:
      return {8, false};
    case Kind::Delete:
      return {46, true};
    case Kind::Home:
      return {36, true};
    case Kind::End:
      return {35, true};
    case Kind::PageUp:
      return {33, true};
    case Kind::PageDown:
      return {34, true};
    case Kind::ArrowUp:
      return {38, true};
    case Kind::ArrowDown:
      return {40, true};
    case Kind::ArrowLeft:
      return {37, true};
    case Kind::ArrowRight:
      return {39, true};
    case Kind::FunctionKey:
      // An offset from the payload: payload 1 gives 112.
      return {static_cast<std::uint16_t>(111 + key.payload), false};
    case Kind::NumpadDigit:
      // Same offset scheme: payload 3 gives 99.
      return {static_cast<std::uint16_t>(96 + key.payload), false};
    case Kind::NumpadAdd:
      return {107, false};
    case Kind::NumpadSubtract:
      return {109, false};
    case Kind::NumpadMultiply:
      return {106, false};
    case Kind::NumpadDivide:
      return {111, true};
    case Kind::NumpadDecimal:
      return {110, false};
    case Kind::Char:
    case Kind::Insert:
    case Kind::PrintScreen:
    case Kind::NumLock:
      return {0, false};
  }
  // Reached only for a kind value outside the listed enumerators.
  return {0, false};
}

// ---- InputInjector ----

InputInjector::InputInjector(platform::InputSink& sink, platform::FallbackInput& fallback)
    : sink_(sink), fallback_(fallback) {}

Result<void> InputInjector::queue_key_input(KeyCode key, KeyDirection direction) {
  VirtualKey vk = virtual_key_of(key);
  // Characters take their code from the current layout. A result of -1 leaves vk at 0 and so sends
  // the character through the fallback.
  if (key.kind == Kind::Char) {
    const std::int16_t scan = sink_.vk_key_scan(key.as_char());
    // The high byte (the shift state the layout wants) is left out on purpose: "A" and "a" press
    // the same key.
    if (scan != -1) vk.vk = static_cast<std::uint16_t>(scan) & 0xFF;
  }
  if (vk.vk == 0) {
    LOG_WARN(kLogTarget, "[macro_engine] warning: vk is 0 for key {}, falling back to {}", key,
             fallback_.name());
    // Insert has no code in the table but goes to the fallback as platform::kVkInsert. Other
    // zero-code keys, such as characters the layout lacks, go as Unicode.
    return fall_back(key, direction, key.kind == Kind::Insert ? platform::kVkInsert : 0);
  }
  // Keys go out by scan code; a vk the layout gives no scan code for goes to the fallback by vk.
  const std::uint32_t scan = sink_.map_virtual_key(vk.vk);
  if (scan == 0) {
    LOG_WARN(kLogTarget, "[macro_engine] warning: scancode is 0 for vk {} (key {}), falling back to {}",
             vk.vk, key, fallback_.name());
    return fall_back(key, direction, vk.vk);
  }
  std::uint32_t flags = platform::kKeyEventScanCode;
  if (direction == KeyDirection::Release) flags |= platform::kKeyEventKeyUp;
  if (vk.extended) flags |= platform::kKeyEventExtendedKey;
  // Only the low 16 bits of the mapped scan code fit the record.
  batch_.push(InputRecord::keyboard(0, static_cast<std::uint16_t>(scan & 0xFFFF), flags));
  return {};
}

Result<void> InputInjector::fall_back(KeyCode key, KeyDirection direction, std::uint16_t vk) {
  if (vk != 0) {
    // Insert is always sent extended, because the table gives it no extended flag.
    const bool extended = key.kind == Kind::Insert || virtual_key_of(key).extended;
    return fallback_.send_virtual_key(vk, extended, direction);
  }
  // A character the layout cannot type goes as itself.
  return fallback_.send_unicode(static_cast<char16_t>(key.payload), direction);
}

void InputInjector::queue_mouse_button(MouseButton button, KeyDirection direction) {
  batch_.push(mouse_button_record(button, direction));
}

// Accumulates fractional moves and sends only whole pixels. Three moves of 0.4 in x send nothing,
// nothing, then 1, leaving 0.2.
void InputInjector::queue_relative_move(double dx, double dy) {
  held_.remainder_x += dx;
  held_.remainder_y += dy;
  const std::int32_t whole_x = saturating_trunc(held_.remainder_x);
  const std::int32_t whole_y = saturating_trunc(held_.remainder_y);
  if (whole_x == 0 && whole_y == 0) return;
  batch_.push(InputRecord::mouse(whole_x, whole_y, 0, platform::kMouseEventMove));
  // Subtracting what was sent, rather than zeroing, keeps the fractions; negative moves truncate
  // toward zero the same way.
  held_.remainder_x -= whole_x;
  held_.remainder_y -= whole_y;
}

Result<void> InputInjector::move_pointer_absolute(double x, double y) {
  // Absolute moves go to the fallback, not the batch.
  return fallback_.move_absolute(saturating_trunc(x), saturating_trunc(y));
}

Result<void> InputInjector::scroll_wheel(std::string_view direction) {
  // Matching ignores surrounding white space and case. Any text but up, left or right scrolls
  // down.
  const std::string text = util::to_lower(util::trim_white_space(direction));
  if (text == "up") return fallback_.scroll(platform::WheelAxis::Vertical, kScrollNotches);
  if (text == "left") return fallback_.scroll(platform::WheelAxis::Horizontal, -kScrollNotches);
  if (text == "right") return fallback_.scroll(platform::WheelAxis::Horizontal, kScrollNotches);
  return fallback_.scroll(platform::WheelAxis::Vertical, -kScrollNotches);
}

Result<void> InputInjector::flush_input_batch() {
  if (batch_.empty()) return {};
  // The sink reports how many records it took; only those are dropped, and the rest waits for the
  // next flush.
  const std::uint32_t sent = sink_.send_input(batch_.records());
  // When nothing is taken the batch is kept whole, to be retried and, past the cap, trimmed of
  // presses.
  if (sent == 0) return Err(std::string(kSendInputRefused));
  batch_.drop_front(sent);
  return {};
}

// Errors are logged, not returned: callers go on whether or not the input went out.
void InputInjector::flush_or_log() {
  if (Result<void> flushed = flush_input_batch(); !flushed) {
    LOG_ERROR(kLogTarget, "[macro_engine] flush failed: {}", flushed.error());
  }
}

// Only queues the releases; they reach the system with the caller's next flush. A key whose
// release fails to queue is logged and still forgotten by clear.
void InputInjector::release_held_inputs() {
  for (KeyCode key : held_.keys()) {
    if (Result<void> released = queue_key_input(key, KeyDirection::Release); !released) {
      LOG_ERROR(kLogTarget, "[macro_engine] key failed: {}", released.error());
    }
  }
  for (MouseButton button : held_.buttons()) queue_mouse_button(button, KeyDirection::Release);
  held_.clear();
}

// The button is listed as held before its press is queued, so a release of everything after this
// point includes it.
void InputInjector::begin_click(MouseButton button) {
  held_.add_button(button);
  queue_mouse_button(button, KeyDirection::Press);
  flush_or_log();
}

void InputInjector::end_click(MouseButton button) {
  queue_mouse_button(button, KeyDirection::Release);
  flush_or_log();
  // Forgotten only after the release was queued and a flush tried; if the flush failed, the
  // release still waits in the batch.
  held_.remove_button(button);
}

}  // namespace keltrin::macro_engine
