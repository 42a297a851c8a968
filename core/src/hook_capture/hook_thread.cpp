#include "hook_capture/hook_thread.h"

#include <algorithm>
#include <type_traits>
#include <variant>

#include "hook_capture/virtual_keys.h"
#include "logging/log.h"
#include "macro_engine/engine.h"
#include "records/macro_script.h"

namespace keltrin::hook_capture {
namespace {

using platform::Injected;
using platform::KeyTransition;
using platform::MouseHookButton;
using platform::MouseHookKind;
using records::TriggerMode;

constexpr TriggerInput kControl = TriggerInput::of_key(KeyCode::of(KeyCode::Kind::Control));
constexpr TriggerInput kShift = TriggerInput::of_key(KeyCode::of(KeyCode::Kind::Shift));
constexpr TriggerInput kEscape = TriggerInput::of_key(KeyCode::of(KeyCode::Kind::Escape));

class ProcessEngineCommands final : public EngineCommands {
 public:
  void start(std::shared_ptr<const MacroScript> script) override {
    macro_engine::send_start_command(std::move(script));
  }
  void stop() override { macro_engine::send_stop_command(); }
};

std::optional<MouseButton> trigger_button(MouseHookButton button) {
  switch (button) {
    case MouseHookButton::Left:
      return MouseButton::Left;
    case MouseHookButton::Right:
      return MouseButton::Right;
    case MouseHookButton::Middle:
      return MouseButton::Middle;
    default:
      return std::nullopt;
  }
}

}  // namespace

EngineCommands& engine_commands() {
  static ProcessEngineCommands* commands = new ProcessEngineCommands;  // never destroyed
  return *commands;
}

HookCapture::HookCapture(const HookCaptureDeps& deps) : deps_(deps), last_allow_check_(deps.clock.now()) {}

bool HookCapture::cycle() {
  emergency_stopped_ = false;
  emergency_stop();
  reload();
  refresh_target_allowed();
  bool closed = false;
  const bool any_event = drain(closed);
  if (closed) return false;
  const bool live = evaluate_trigger();
  if (!any_event) deps_.thread_control.sleep_for(live ? kLiveSleep : kIdleSleep);
  return true;
}

bool HookCapture::emergency_keys_held() const {
  return pressed_inputs_.contains(kControl) && pressed_inputs_.contains(kShift) &&
         pressed_inputs_.contains(kEscape);
}

void HookCapture::emergency_stop() {
  if (!emergency_keys_held()) return;
  if (emergency_stopped_) {
    // A trigger completed by a later record of this cycle is spent too. The pause lets a whole press
    // arrive, and the let-go of one of the three with it: the evaluation, which sees only the held
    // set the drain ends on, would then find the trigger down and the stop let go, and start.
    if (trigger_down()) phase_ = TriggerPhase::Fired;
    return;
  }
  emergency_stopped_ = true;
  deps_.commands.stop();
  deps_.thread_control.sleep_for(kEmergencyStopPause);
  // A trigger still held through the stop must be let go and pressed anew before it fires again:
  // going back to Idle would restart the macro in this very cycle (one_shot, trigger_run) or as soon
  // as Escape is released (hold_loop), which defeats the stop. Fired waits for the release; in
  // hold_loop and one_shot that release sends one more, harmless, Stop.
  phase_ = trigger_down() ? TriggerPhase::Fired : TriggerPhase::Idle;
}

void HookCapture::reload() {
  if (deps_.binding.try_read_if_newer(binding_.generation, binding_) != ActiveMacroCell::Read::Reloaded)
    return;
  // Sent just after the read lock is released rather than under it: a send on the engine's channel
  // never waits, so nobody can tell the difference, and the hook thread never sends holding a lock.
  deps_.commands.stop();
  pressed_inputs_.clear();
  down_keys_.clear();
  key_press_counts_.clear();
  toggle_latched_ = false;
  phase_ = TriggerPhase::Idle;
  was_live_ = false;
  chord_spoiled_ = false;
}

void HookCapture::refresh_target_allowed() {
  if (!binding_.armed) return;
  const platform::Instant now = deps_.clock.now();
  if (now - last_allow_check_ <= kAllowCheckInterval) return;
  last_allow_check_ = now;
  // The snapshot, not the settings' lock: a store waiting behind the executor's throttle sleep keeps
  // new readers out, and this thread must not stop seeing keys while it waits.
  const macro_engine::SafetyStore::Allowlist allowlist = deps_.safety.allowlist();
  if (allowlist->empty()) {
    target_allowed_ = true;  // and no lookup at all
    return;
  }
  target_allowed_ = program_allowed(*allowlist, deps_.foreground.get_foreground_process_name());
}

bool HookCapture::drain(bool& closed) {
  bool any = false;
  platform::HookEvent event;
  while (true) {
    const platform::HookPoll poll = deps_.events.try_pop(event);
    if (poll == platform::HookPoll::Empty) return any;
    if (poll == platform::HookPoll::Closed) {
      closed = true;
      return any;
    }
    any = true;
    std::visit([this](const auto& e) { handle(e); }, event);
    // After every record, not only at the top of the cycle: when the thread was held up, a whole
    // press and release of the three keys can arrive in one drain, and the held set at either end
    // of it never shows them together.
    emergency_stop();
  }
}

void HookCapture::handle(const platform::KeyboardHookEvent& event) {
  // The executor's own keys, and any other program's synthesised input, are not the user's.
  if (event.injected == Injected::Yes) return;
  const std::optional<TriggerInput> input = trigger_input_for_virtual_key(event.vk_code);
  if (!input) return;
  if (event.transition == KeyTransition::Down) {
    // Windows repeats the key-down while a key is held; only the first one is a press.
    if (!down_keys_.insert(event.vk_code).second) return;
    // Left and right modifiers share one KeyCode: it stays held until both keys are up.
    if (key_press_counts_[input->key]++ == 0) pressed_inputs_.insert(*input);
    note_press_for_chord(*input);
    toggle_after_press();
  } else if (event.transition == KeyTransition::Up) {
    if (down_keys_.erase(event.vk_code) == 0) return;
    std::uint32_t& count = key_press_counts_[input->key];
    if (count == 0 || --count == 0) pressed_inputs_.erase(*input);
    toggle_after_release();
  }
}

void HookCapture::handle(const platform::MouseHookEvent& event) {
  if (event.injected == Injected::Yes || event.kind == MouseHookKind::Other) return;
  const std::optional<MouseButton> button = trigger_button(event.button);
  if (!button) return;
  const TriggerInput input = TriggerInput::of_mouse(*button);
  if (event.kind == MouseHookKind::ButtonDown) {
    pressed_inputs_.insert(input);
    note_press_for_chord(input);
    toggle_after_press();
  } else {
    pressed_inputs_.erase(input);
    toggle_after_release();
  }
}

bool HookCapture::held(const KeyCombo& combo) const {
  return !pressed_inputs_.empty() && std::all_of(combo.begin(), combo.end(), [this](const TriggerInput& i) {
    return pressed_inputs_.contains(i);
  });
}

// The toggle works whether or not anything is armed and whatever the foreground program: it is how
// the user arms from anywhere.
//
// One press does one thing. When the press that completes the toggle also holds a trigger that has
// started nothing yet, the combination naming more keys wins: Ctrl+F10 plays a ctrl+F10 trigger
// without the F10 toggle disarming it, and Ctrl+X toggles with ctrl+x without playing an x trigger.
// On a tie, two equal hotkeys above all, the toggle wins: the trigger would play a macro the toggle's
// own reload stops at once. The loser is spent until one of its keys is let go. The rule holds
// whether or not the binding is live, so that a press that plays in one program does not disarm in
// another.
void HookCapture::toggle_after_press() {
  if (binding_.toggle_keys.empty()) return;
  const bool full = held(binding_.toggle_keys);
  if (!toggle_latched_ && full) {
    toggle_latched_ = true;
    if (phase_ != TriggerPhase::Fired && trigger_down()) {
      if (binding_.trigger_keys.size() > binding_.toggle_keys.size()) return;
      // Fired without a Start, as after the emergency stop; a release in hold_loop or one_shot sends
      // one more, harmless, Stop.
      phase_ = TriggerPhase::Fired;
    }
    (void)deps_.ui.emit(kToggleActiveEvent, kToggleActivePayload);
  } else if (!full) {
    toggle_latched_ = false;
  }
}

void HookCapture::toggle_after_release() {
  if (binding_.toggle_keys.empty()) return;
  toggle_latched_ = held(binding_.toggle_keys);
}

namespace {

bool modifier_only(const KeyCombo& trigger) {
  return !trigger.empty() &&
         std::all_of(trigger.begin(), trigger.end(), [](const TriggerInput& i) { return is_modifier(i); });
}

}  // namespace

bool HookCapture::trigger_down() const {
  return !binding_.trigger_keys.empty() && held(binding_.trigger_keys);
}

void HookCapture::note_press_for_chord(const TriggerInput& input) {
  if (!modifier_only(binding_.trigger_keys) || chord_spoiled_) return;
  if (is_modifier(input)) return;
  // Another input pressed while the trigger's modifiers are held: the user is typing a shortcut.
  chord_spoiled_ = trigger_down();
}

void HookCapture::start_macro(std::uint64_t loop_count) {
  deps_.commands.start(clone_armed_script(*binding_.script, loop_count));
}

bool HookCapture::evaluate_trigger() {
  const bool live = binding_.armed && binding_.script && !binding_.trigger_keys.empty() && target_allowed_;
  if (!live) {
    if (was_live_) deps_.commands.stop();
    phase_ = TriggerPhase::Idle;
    was_live_ = false;
    return false;
  }
  const bool down = trigger_down();

  // Nothing starts while the emergency stop is held, also a trigger pressed after this cycle's Stop
  // was sent (the pause lets a whole press arrive). The cycle that saw the three keys has sent its
  // Stop, so a phase let go here needs none; a trigger held now is spent, as at the stop itself.
  if (emergency_keys_held()) {
    phase_ = down ? TriggerPhase::Fired : TriggerPhase::Idle;
    was_live_ = true;
    return true;
  }

  if (modifier_only(binding_.trigger_keys)) {
    const bool only_trigger_held =
        std::all_of(pressed_inputs_.begin(), pressed_inputs_.end(), [this](const TriggerInput& i) {
          return std::find(binding_.trigger_keys.begin(), binding_.trigger_keys.end(), i) !=
                 binding_.trigger_keys.end();
        });
    if (pressed_inputs_.empty() || only_trigger_held) {
      chord_spoiled_ = false;
    } else if (chord_spoiled_ && phase_ != TriggerPhase::Fired) {
      deps_.commands.stop();
      phase_ = TriggerPhase::Idle;
      was_live_ = true;
      return true;
    }
  }

  const TriggerMode mode = binding_.script->trigger_mode;
  const platform::Instant now = deps_.clock.now();
  switch (phase_) {
    case TriggerPhase::Idle:
      if (down) {
        if (mode == TriggerMode::hold_loop) {
          phase_ = TriggerPhase::Pending;
          pending_since_ = now;
        } else {
          phase_ = TriggerPhase::Fired;
          start_macro(1);
        }
      }
      break;
    case TriggerPhase::Pending:
      if (!down) {
        phase_ = TriggerPhase::Idle;
        start_macro(1);  // a tap: one run to its end
      } else if (now - pending_since_ >= kHoldThreshold) {
        phase_ = TriggerPhase::Fired;
        start_macro(0);  // a hold: repeat until let go
      }
      break;
    case TriggerPhase::Fired:
      if (!down) {
        phase_ = TriggerPhase::Idle;
        if (mode != TriggerMode::trigger_run) deps_.commands.stop();
      }
      break;
  }
  was_live_ = true;
  return true;
}

void run_hook_capture(platform::HookFacility& facility, UiEvents& ui) {
  platform::ThreadControl& thread_control = platform::system_thread_control();
  // The same processor and priority as the executor, so that neither waits for the other to be
  // scheduled across processors.
  (void)thread_control.set_current_thread_priority(platform::kThreadPriorityTimeCritical);
  (void)thread_control.set_current_thread_affinity(1);
  if (!facility.start()) {
    LOG_ERROR(kLogTarget, "[macro] failed to initialise global hook");
    return;
  }
  HookCapture capture(HookCaptureDeps{facility, platform::system_clock(), thread_control, engine_commands(),
                                      ui, active_macro(), macro_engine::safety_settings(),
                                      platform::system_foreground_program()});
  while (capture.cycle()) {
  }
}

void run_hook_capture(UiEvents& ui) {
  run_hook_capture(platform::global_hook_facility(), ui);
}

}  // namespace keltrin::hook_capture
