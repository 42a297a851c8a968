// The simulated desktop's input: a SendInput that records every batch it is offered, with the time
// it was offered and how many records it took, and hands each key and mouse-button record it takes
// to a feedback callback (the stand-in hook queue connects there, marking them injected, as Windows
// does). MapVirtualKeyA and VkKeyScanA answer from US-layout tables; tests may override entries.
//
// Tests tell it to refuse or to take only part of a batch, either for every call from now on
// (`accept_at_most`) or for the next calls one by one (`push_result`).
//
// The class is defined in this header, so that the tests of the windows build can play against it
// as well; the Linux build's process-wide sink is `desktop_input()`.
//
// Thread safety: every member may be called from any thread; calls are serialised by one mutex. The
// time source runs inside send_input with that mutex held, the feedback callback after it is
// released; neither may call back into the same instance's send_input.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/input_sink.h"

namespace keltrin::platform::standin {

// US-layout MapVirtualKeyA(vk, MAPVK_VK_TO_VSC); 0 for a virtual key without a scan code.
constexpr std::uint32_t us_scan_code(std::uint32_t vk) {
  if (vk >= 'A' && vk <= 'Z') {
    constexpr std::uint8_t kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                           0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                           0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    return kLetters[vk - 'A'];
  }
  if (vk == '0') return 0x0B;
  if (vk >= '1' && vk <= '9') return 0x02 + (vk - '1');
  if (vk >= 112 && vk <= 121) return 0x3B + (vk - 112);  // F1-F10
  if (vk >= 124 && vk <= 134) return 0x64 + (vk - 124);  // F13-F23
  if (vk >= 96 && vk <= 105) {                           // keypad digits 0-9
    constexpr std::uint8_t kPad[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
    return kPad[vk - 96];
  }
  switch (vk) {
    case 8:
      return 0x0E;  // Backspace
    case 9:
      return 0x0F;  // Tab
    case 13:
      return 0x1C;  // Enter
    case 16:
      return 0x2A;  // Shift
    case 17:
      return 0x1D;  // Control
    case 18:
      return 0x38;  // Alt
    case 20:
      return 0x3A;  // Caps Lock
    case 27:
      return 0x01;  // Escape
    case 32:
      return 0x39;  // Space
    case 33:
      return 0x49;  // Page Up
    case 34:
      return 0x51;  // Page Down
    case 35:
      return 0x4F;  // End
    case 36:
      return 0x47;  // Home
    case 37:
      return 0x4B;  // Left
    case 38:
      return 0x48;  // Up
    case 39:
      return 0x4D;  // Right
    case 40:
      return 0x50;  // Down
    case 45:
      return 0x52;  // Insert
    case 46:
      return 0x53;  // Delete
    case 91:
      return 0x5B;  // left Windows key
    case 106:
      return 0x37;  // keypad *
    case 107:
      return 0x4E;  // keypad +
    case 109:
      return 0x4A;  // keypad -
    case 110:
      return 0x53;  // keypad .
    case 111:
      return 0x35;  // keypad /
    case 122:
      return 0x57;  // F11
    case 123:
      return 0x58;  // F12
    case 135:
      return 0x76;  // F24
    case 0xBA:
      return 0x27;
    case 0xBB:
      return 0x0D;
    case 0xBC:
      return 0x33;
    case 0xBD:
      return 0x0C;
    case 0xBE:
      return 0x34;
    case 0xBF:
      return 0x35;
    case 0xC0:
      return 0x29;
    case 0xDB:
      return 0x1A;
    case 0xDC:
      return 0x2B;
    case 0xDD:
      return 0x1B;
    case 0xDE:
      return 0x28;
    default:
      return 0;
  }
}

// US-layout VkKeyScanA: virtual key in the low byte, 0x01 in the high byte when Shift is needed;
// -1 for a character the layout cannot type.
constexpr std::int16_t us_vk_key_scan(char c) {
  constexpr std::int16_t kShift = 0x100;
  if (c >= 'a' && c <= 'z') return static_cast<std::int16_t>('A' + (c - 'a'));
  if (c >= 'A' && c <= 'Z') return static_cast<std::int16_t>(kShift | c);
  if (c >= '0' && c <= '9') return static_cast<std::int16_t>(c);
  constexpr char kShiftedDigits[] = ")!@#$%^&*(";
  for (int i = 0; i < 10; ++i) {
    if (c == kShiftedDigits[i]) return static_cast<std::int16_t>(kShift | ('0' + i));
  }
  struct Pair {
    char plain, shifted;
    std::int16_t vk;
  };
  constexpr Pair kOem[] = {{';', ':', 0xBA},  {'=', '+', 0xBB}, {',', '<', 0xBC}, {'-', '_', 0xBD},
                           {'.', '>', 0xBE},  {'/', '?', 0xBF}, {'`', '~', 0xC0}, {'[', '{', 0xDB},
                           {'\\', '|', 0xDC}, {']', '}', 0xDD}, {'\'', '"', 0xDE}};
  for (const Pair& p : kOem) {
    if (c == p.plain) return p.vk;
    if (c == p.shifted) return static_cast<std::int16_t>(kShift | p.vk);
  }
  if (c == ' ') return 0x20;
  if (c == '\x1B') return 0x1B;
  return -1;
}

class StandinInputSink final : public InputSink {
 public:
  // The instant a batch is offered at, for the record.
  using TimeSource = std::function<std::chrono::nanoseconds()>;
  using Feedback = std::function<void(const InputRecord&)>;

  struct Batch {
    std::chrono::nanoseconds time;
    std::vector<InputRecord> records;  // as offered
    std::uint32_t accepted;            // how many of them, from the front, were taken
    std::uint64_t sequence = 0;        // the batch's place among all this sink recorded, from 0
  };
  // The kept batches from a sequence number on, and the number the next batch will get.
  struct BatchesSince {
    std::vector<Batch> batches;
    std::uint64_t next = 0;
  };

  explicit StandinInputSink(TimeSource time = steady_now) : time_(std::move(time)) {}

  static std::chrono::nanoseconds steady_now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
  }

  std::uint32_t send_input(std::span<const InputRecord> records) override {
    // Like SendInput, an empty call is not a batch: nothing is recorded.
    if (records.empty()) return 0;
    Feedback feedback;
    std::uint32_t accepted = 0;
    {
      std::lock_guard lock(mutex_);
      const std::chrono::nanoseconds now = time_ ? time_() : std::chrono::nanoseconds{0};
      std::uint32_t limit = static_cast<std::uint32_t>(records.size());
      if (!next_results_.empty()) {
        limit = std::min(limit, next_results_.front());
        next_results_.pop_front();
      } else if (standing_limit_) {
        limit = std::min(limit, *standing_limit_);
      }
      accepted = limit;
      batches_.push_back(Batch{now, {records.begin(), records.end()}, accepted, next_sequence_++});
      if (batches_.size() > history_limit_) batches_.pop_front();
      feedback = feedback_;
    }
    if (feedback) {
      for (std::uint32_t i = 0; i < accepted; ++i) {
        if (is_key_or_button(records[i])) feedback(records[i]);
      }
    }
    return accepted;
  }

  std::uint32_t map_virtual_key(std::uint32_t vk) override {
    std::lock_guard lock(mutex_);
    if (auto it = scan_overrides_.find(vk); it != scan_overrides_.end()) return it->second;
    return us_scan_code(vk);
  }

  std::int16_t vk_key_scan(char c) override {
    std::lock_guard lock(mutex_);
    if (auto it = vk_overrides_.find(c); it != vk_overrides_.end()) return it->second;
    return us_vk_key_scan(c);
  }

  // From now on every call takes at most `limit` records (0 refuses everything); nullopt takes all.
  void accept_at_most(std::optional<std::uint32_t> limit) {
    std::lock_guard lock(mutex_);
    standing_limit_ = limit;
  }
  // The next call takes at most `limit` records; queued results are used one per call, before the
  // standing limit.
  void push_result(std::uint32_t limit) {
    std::lock_guard lock(mutex_);
    next_results_.push_back(limit);
  }

  void override_scan_code(std::uint32_t vk, std::uint32_t scan) {
    std::lock_guard lock(mutex_);
    scan_overrides_[vk] = scan;
  }
  void override_vk_key_scan(char c, std::int16_t result) {
    std::lock_guard lock(mutex_);
    vk_overrides_[c] = result;
  }

  // Receives each key and mouse-button record that a send takes, in order; moves and wheel turns
  // are not hook events and are not passed on.
  void set_feedback(Feedback feedback) {
    std::lock_guard lock(mutex_);
    feedback_ = std::move(feedback);
  }

  std::vector<Batch> batches() const {
    std::lock_guard lock(mutex_);
    return {batches_.begin(), batches_.end()};
  }
  // The kept batches numbered `sequence` or later. A reader that asks next from the `next` it was
  // given sees every batch once, however many the capped history has dropped in between (it misses
  // only those dropped before it asked).
  BatchesSince batches_since(std::uint64_t sequence) const {
    std::lock_guard lock(mutex_);
    BatchesSince since;
    since.next = next_sequence_;
    for (const Batch& b : batches_)
      if (b.sequence >= sequence) since.batches.push_back(b);
    return since;
  }
  // Every record that was taken, in the order the system got them.
  std::vector<InputRecord> accepted_records() const {
    std::lock_guard lock(mutex_);
    std::vector<InputRecord> out;
    for (const Batch& b : batches_) out.insert(out.end(), b.records.begin(), b.records.begin() + b.accepted);
    return out;
  }
  // Keeps only the latest `limit` batches (a long-running desktop must not grow without end).
  void set_history_limit(std::size_t limit) {
    std::lock_guard lock(mutex_);
    history_limit_ = limit;
    while (batches_.size() > history_limit_) batches_.pop_front();
  }
  void clear() {
    std::lock_guard lock(mutex_);
    batches_.clear();
  }

  static bool is_key_or_button(const InputRecord& r) {
    constexpr std::uint32_t kButtons = kMouseEventLeftDown | kMouseEventLeftUp | kMouseEventRightDown |
                                       kMouseEventRightUp | kMouseEventMiddleDown | kMouseEventMiddleUp;
    return r.is_keyboard() || (r.flags & kButtons) != 0;
  }

 private:
  mutable std::mutex mutex_;
  TimeSource time_;
  Feedback feedback_;
  std::optional<std::uint32_t> standing_limit_;
  std::deque<std::uint32_t> next_results_;
  std::map<std::uint32_t, std::uint32_t> scan_overrides_;
  std::map<char, std::int16_t> vk_overrides_;
  std::deque<Batch> batches_;
  std::size_t history_limit_ = static_cast<std::size_t>(-1);
  std::uint64_t next_sequence_ = 0;
};

// The Linux build's process-wide simulated SendInput (what system_input_sink() gives there), on the
// steady clock. Created on first use, never destroyed. Linux builds only.
StandinInputSink& desktop_input();

}  // namespace keltrin::platform::standin
