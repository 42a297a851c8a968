// Input injection: how playback turns keys, buttons, moves and scrolls into synthetic input.
//
// Keys go out as scan-code records (wVk 0, KEYEVENTF_SCANCODE), mouse buttons and relative moves as
// mouse records; all of them collect in an `InputBatch` that one flush hands to SendInput in a single
// call, so the events of one action reach the system together and in order. A key the layout gives
// no virtual key or scan code for (Insert, a character the layout cannot type), absolute moves and
// wheel turns go through the fallback input, which sends at once. `HeldInputs` remembers what the
// running macro holds down, so that it can always be let go.
//
// While SendInput keeps refusing, the batch keeps at most kMaxPendingRecords records: to make room
// it drops the oldest presses and moves first and never a release, so that a later flush still lets
// go of every key and button.
//
// Thread safety: an InputInjector belongs to the executor thread; nothing here is shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "macro_engine/key_names.h"
#include "platform/fallback_input.h"
#include "platform/input_sink.h"
#include "util/result.h"

namespace keltrin::macro_engine {

using platform::InputRecord;
using platform::KeyDirection;

// The error text of a flush that SendInput refused entirely.
inline constexpr std::string_view kSendInputRefused = "SendInput failed to send any events";

// Records built and not yet sent, oldest first.
class InputBatch {
 public:
  static constexpr std::size_t kInitialCapacity = 32;
  static constexpr std::size_t kMaxPendingRecords = 256;

  InputBatch() { records_.reserve(kInitialCapacity); }

  // Appends a record; when the batch is full, first makes room as the header says.
  void push(const InputRecord& record);
  // Forgets the first n records (those SendInput took).
  void drop_front(std::size_t n);
  void clear() { records_.clear(); }

  std::span<const InputRecord> records() const { return records_; }
  std::size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }

  // Whether a record lets go of something (a key-up or a button-up record).
  static bool is_release(const InputRecord& record);

 private:
  std::vector<InputRecord> records_;
  bool dropping_ = false;  // one WARN line per stretch of dropping
};

// What the running macro holds down, and the fractions of a pixel relative moves still owe.
class HeldInputs {
 public:
  HeldInputs() {
    keys_.reserve(8);
    buttons_.reserve(8);
  }

  // Adding what is already held, or removing what is not, changes nothing. Removing moves the last
  // entry into the freed place.
  void add_key(KeyCode key);
  void remove_key(KeyCode key);
  void add_button(MouseButton button);
  void remove_button(MouseButton button);

  const std::vector<KeyCode>& keys() const { return keys_; }
  const std::vector<MouseButton>& buttons() const { return buttons_; }

  double remainder_x = 0.0;
  double remainder_y = 0.0;

  // Empties both lists and sets the remainders to 0.
  void clear();

 private:
  std::vector<KeyCode> keys_;
  std::vector<MouseButton> buttons_;
};

// Whole part of a pixel value as a signed 32-bit number: rounded toward zero, held within the
// 32-bit range, and 0 for a value that is not a number.
std::int32_t saturating_trunc(double value);

// The mouse-button record for pressing or letting go of a button.
InputRecord mouse_button_record(MouseButton button, KeyDirection direction);

// The executor's input layer: its batch, its held inputs, and the two ways out of the process.
class InputInjector {
 public:
  // Both must outlive the injector.
  InputInjector(platform::InputSink& sink, platform::FallbackInput& fallback);

  // Adds one key record to the batch, or has the fallback input press or release the key at once
  // (with a WARN line); the fallback's failure is the error. Never given PrintScreen or NumLock.
  Result<void> queue_key_input(KeyCode key, KeyDirection direction);
  // Adds one mouse-button record.
  void queue_mouse_button(MouseButton button, KeyDirection direction);
  // Adds at most one relative-move record, carrying fractions of a pixel in the held remainders.
  void queue_relative_move(double dx, double dy);
  // Has the fallback input move the pointer to pixel (x, y) of the primary screen at once.
  Result<void> move_pointer_absolute(double x, double y);
  // Turns a wheel three notches at once: "up", "down", "left", "right" (trimmed, any case); any other
  // text scrolls down.
  Result<void> scroll_wheel(std::string_view direction);
  // Hands the batch to SendInput: success, or kSendInputRefused with every record kept; a partial
  // send keeps the records not taken at the front.
  Result<void> flush_input_batch();
  // flush_input_batch, logging a failure at ERROR as "[macro_engine] flush failed: {e}".
  void flush_or_log();
  // Queues the release of every held key (a failure is logged as "[macro_engine] key failed: {e}")
  // and then of every held button, in list order, and clears the held inputs. Does not flush.
  void release_held_inputs();

  // A click: press (the button held meanwhile), flush, `hold_wait()`, release, flush. `hold_wait` is
  // the executor's wait of at least 10 ms that a command cuts short; what it returns (the command
  // that arrived, or nothing) is returned. The button is let go either way.
  template <class HoldWait>
  auto click_mouse_button(MouseButton button, HoldWait&& hold_wait) {
    begin_click(button);
    auto outcome = std::forward<HoldWait>(hold_wait)();
    end_click(button);
    return outcome;
  }
  // The two halves of a click, for callers that wait in their own way.
  void begin_click(MouseButton button);
  void end_click(MouseButton button);

  InputBatch& batch() { return batch_; }
  const InputBatch& batch() const { return batch_; }
  HeldInputs& held() { return held_; }
  const HeldInputs& held() const { return held_; }

 private:
  Result<void> fall_back(KeyCode key, KeyDirection direction, std::uint16_t vk);

  platform::InputSink& sink_;
  platform::FallbackInput& fallback_;
  InputBatch batch_;
  HeldInputs held_;
};

// The virtual key and extended flag a key is sent with; vk 0 for Char (looked up with VkKeyScanA),
// Insert (always the fallback) and the two keys playback cannot press.
struct VirtualKey {
  std::uint16_t vk = 0;
  bool extended = false;
};
VirtualKey virtual_key_of(KeyCode key);

}  // namespace keltrin::macro_engine
