/*
 * Plays one recorded macro action on the executor: play_action builds a Player over the executor
 * core and visits the action's payload, and each overload turns its kind of action into input
 * through the core's InputInjector. Keys and buttons enter the held inputs before their press is
 * queued, so they can be let go of later even when a send failed. Actions that take time move the
 * core's schedule cursor on, and an overload that waits returns the command that cut the wait
 * short, after letting go of any key or button it pressed. action_debug_form gives an action's log
 * text through DebugForm.
 */
#include "macro_engine/playback.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "logging/log.h"
#include "macro_engine/executor_core.h"
#include "macro_engine/key_names.h"
#include "macro_engine/log_target.h"

namespace keltrin::macro_engine {

using platform::Duration;
using platform::Instant;
using records::MacroAction;

bool is_skip_point(const MacroAction& action) {
  return std::holds_alternative<records::SkipPoint>(action.payload);
}

namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

// Splits whole seconds from the rest before converting, so a large nanosecond count keeps its
// fraction, which one conversion to double would lose above 2^53; 2'500'000'000 gives 2 + 0.5 =
// 2.5.
double seconds_of(Duration d) {
  return static_cast<double>(d / kNanosPerSecond) +
         static_cast<double>(d % kNanosPerSecond) / static_cast<double>(kNanosPerSecond);
}

struct DebugForm {
  std::string operator()(const records::Delay& a) const { return fmt::format("Delay({})", a.ms); }
  std::string operator()(const records::KeyDown& a) const { return fmt::format("KeyDown({:?})", a.key); }
  std::string operator()(const records::KeyUp& a) const { return fmt::format("KeyUp({:?})", a.key); }
  std::string operator()(const records::KeyPress& a) const { return fmt::format("KeyPress({:?})", a.key); }
  std::string operator()(const records::MouseMoveRelative& a) const {
    return fmt::format("MouseMoveRelative {{ x: {}, y: {}, duration: {} }}", a.x, a.y, a.duration);
  }
  std::string operator()(const records::MouseMoveAbsolute& a) const {
    return fmt::format("MouseMoveAbsolute {{ x: {}, y: {}, duration: {} }}", a.x, a.y, a.duration);
  }
  std::string operator()(const records::MouseClick& a) const {
    return fmt::format("MouseClick({:?})", a.button);
  }
  std::string operator()(const records::MouseDoubleClick& a) const {
    return fmt::format("MouseDoubleClick({:?})", a.button);
  }
  std::string operator()(const records::MouseHold& a) const {
    return fmt::format("MouseHold({:?})", a.button);
  }
  std::string operator()(const records::MouseRelease& a) const {
    return fmt::format("MouseRelease({:?})", a.button);
  }
  std::string operator()(const records::MouseScroll& a) const {
    return fmt::format("MouseScroll({:?})", a.direction);
  }
  std::string operator()(const records::Comment& a) const { return fmt::format("Comment({:?})", a.text); }
  std::string operator()(const records::SkipPoint&) const { return "SkipPoint"; }
};

// line is a format string with one placeholder for the error; fmt::runtime lets a string_view
// serve as the format.
void log_failure(const Result<void>& result, std::string_view line) {
  if (!result) LOG_ERROR(kLogTarget, fmt::runtime(line), result.error());
}

class Player {
 public:
  explicit Player(ExecutorCore& core) : core_(core), input_(core.input()) {}

  // Nothing is waited for here: the delay only moves the schedule cursor on, saturating so that a
  // huge ms value cannot overflow it.
  Interruption operator()(const records::Delay& a) {
    core_.schedule_cursor() =
        platform::saturating_add(core_.schedule_cursor(), platform::millis_saturating(a.ms));
    return std::nullopt;
  }
  Interruption operator()(const records::KeyDown& a) {
    const auto key = resolve_key(a.key);
    if (!key) return std::nullopt;
    // Held before it is sent: a key that failed to go down is still let go later.
    input_.held().add_key(*key);
    // The press is only queued and reaches the system with the next flush, together with the
    // records queued after it.
    log_failure(input_.queue_key_input(*key, KeyDirection::Press), "[macro_engine] key failed: {}");
    return std::nullopt;
  }
  Interruption operator()(const records::KeyUp& a) {
    const auto key = resolve_key(a.key);
    if (!key) return std::nullopt;
    // Removed before the release is queued, so a failed release still leaves the key out of the
    // held list.
    input_.held().remove_key(*key);
    log_failure(input_.queue_key_input(*key, KeyDirection::Release), "[macro_engine] key failed: {}");
    return std::nullopt;
  }
  // Press, flush, hold_wait, release, flush: the release runs on both paths, so a command that
  // arrives during the hold still lets go of the key before it is returned. The key leaves the
  // held list only after its release was flushed.
  Interruption operator()(const records::KeyPress& a) {
    const auto key = resolve_key(a.key);
    if (!key) return std::nullopt;
    input_.held().add_key(*key);
    log_failure(input_.queue_key_input(*key, KeyDirection::Press), "[macro_engine] key press failed: {}");
    input_.flush_or_log();
    if (auto command = core_.hold_wait()) {
      log_failure(input_.queue_key_input(*key, KeyDirection::Release), "[macro_engine] key failed: {}");
      input_.flush_or_log();
      input_.held().remove_key(*key);
      return command;
    }
    log_failure(input_.queue_key_input(*key, KeyDirection::Release), "[macro_engine] key release failed: {}");
    input_.flush_or_log();
    input_.held().remove_key(*key);
    return std::nullopt;
  }
  Interruption operator()(const records::MouseMoveRelative& a) {
    // With no duration the move is one queued record, not flushed, and the schedule cursor stays
    // put.
    if (a.duration == 0) {
      input_.queue_relative_move(a.x, a.y);
      return std::nullopt;
    }
    const Duration total = platform::millis_saturating(a.duration);
    if (auto command = timed_move(a.x, a.y, total)) return command;
    // Reached only by a move that finished; an interrupted one returned above, leaving the cursor
    // where it was.
    core_.schedule_cursor() = platform::saturating_add(core_.schedule_cursor(), total);
    return std::nullopt;
  }
  Interruption operator()(const records::MouseMoveAbsolute& a) {
    // The pointer jumps: the duration is not used.
    log_failure(input_.move_pointer_absolute(a.x, a.y), "[macro_engine] move_mouse failed: {}");
    return std::nullopt;
  }
  Interruption operator()(const records::MouseClick& a) { return click(resolve_mouse_button(a.button)); }
  Interruption operator()(const records::MouseDoubleClick& a) {
    const MouseButton button = resolve_mouse_button(a.button);
    if (auto command = click(button)) return command;
    input_.flush_or_log();
    if (auto command = core_.hold_wait()) return command;
    if (auto command = click(button)) return command;
    input_.flush_or_log();
    // The cursor is set to the present instead of moved on by a fixed time, since the three waits
    // of the double click have no fixed length.
    core_.schedule_cursor() = core_.now();
    return std::nullopt;
  }
  Interruption operator()(const records::MouseHold& a) {
    const MouseButton button = resolve_mouse_button(a.button);
    // Held before the press is queued; the press goes out with the next flush, and the button
    // stays down until a MouseRelease or the release of held inputs.
    input_.held().add_button(button);
    input_.queue_mouse_button(button, KeyDirection::Press);
    return std::nullopt;
  }
  Interruption operator()(const records::MouseRelease& a) {
    const MouseButton button = resolve_mouse_button(a.button);
    input_.held().remove_button(button);
    input_.queue_mouse_button(button, KeyDirection::Release);
    return std::nullopt;
  }
  Interruption operator()(const records::MouseScroll& a) {
    log_failure(input_.scroll_wheel(a.direction), "[macro_engine] scroll failed: {}");
    return std::nullopt;
  }
  Interruption operator()(const records::Comment&) { return std::nullopt; }
  Interruption operator()(const records::SkipPoint&) { return std::nullopt; }

 private:
  Interruption click(MouseButton button) {
    return input_.click_mouse_button(button, [this] { return core_.hold_wait(); });
  }

  // Steps about every 4 ms, each bringing the applied distance to the straight-line share of the
  // time passed; the last step lands exactly on (x, y).
  Interruption timed_move(double x, double y, Duration total) {
    const Instant t0 = core_.now();
    const double total_seconds = seconds_of(total);
    double applied_x = 0.0;
    double applied_y = 0.0;
    while (true) {
      // Checked first on each pass, so the final step sends exactly what is left and the steps sum
      // to (x, y); queue_relative_move carries the fractions of a pixel.
      if (core_.now() - t0 >= total) {
        input_.queue_relative_move(x - applied_x, y - applied_y);
        input_.flush_or_log();
        return std::nullopt;
      }
      // A command ends the move where it is: what was queued is flushed and the rest of the
      // distance is never sent.
      if (auto command = core_.poll()) {
        input_.flush_or_log();
        return command;
      }
      const Duration e = core_.now() - t0;
      // Time passes after the check above, so e can exceed total; the clamp keeps the target from
      // overshooting. With x = 100 and total 20 ms, e = 8 ms gives share 0.4 and target 40; if 20
      // was applied, this step queues 20.
      const double share = std::min(seconds_of(e) / total_seconds, 1.0);
      const double target_x = share * x;
      const double target_y = share * y;
      input_.queue_relative_move(target_x - applied_x, target_y - applied_y);
      applied_x = target_x;
      applied_y = target_y;
      input_.flush_or_log();
      const Duration next_tick = e + kMoveTick;
      const Duration e2 = core_.now() - t0;
      // A step that ran late, or a move due to end, loops straight on without waiting; otherwise
      // tick_wait gets the time left to the next tick, and a command it returns ends the move.
      if (e2 >= next_tick || e2 >= total) continue;
      if (auto command = core_.tick_wait(next_tick - e2)) return command;
    }
  }

  ExecutorCore& core_;
  InputInjector& input_;
};

}  // namespace

std::string action_debug_form(const MacroAction& action) {
  return std::visit(DebugForm{}, action.payload);
}

Interruption play_action(ExecutorCore& core, const MacroAction& action) {
  // A fresh Player per action holds only references, so nothing carries from one action to the
  // next except what the core and its injector keep.
  Player player(core);
  return std::visit(player, action.payload);
}

}  // namespace keltrin::macro_engine
