// The hook thread: watches every key and mouse-button event of the desktop, keeps the set of inputs
// the user holds, reloads the armed binding when the UI changes it, stops playback on
// Control+Shift+Escape, tells the UI when the toggle combination is pressed, and once per cycle
// decides whether to start or stop the armed macro (trigger detection) and, every 200 ms or so,
// whether the foreground program may receive it (the allow-list).
//
// `HookCapture` is the thread's state with one `cycle()` that tests drive step by step on virtual
// time: every outside effect (the hook records, the clock and the sleeps, the engine's commands, the
// UI event, the binding, the safety settings, the foreground lookup) comes through the interfaces it
// is built with. `run_hook_capture` is the production thread body around it.
//
// Each cycle, in order: emergency stop, reload of a new generation, allow-list refresh, drain of the
// queued records, trigger evaluation, sleep (none after a cycle in which records arrived, else 1 ms
// while the binding is live and 10 ms while it is not). Decisions are taken once per cycle, on the
// held set the cycle's last record left; only the toggle and the emergency stop are decided per
// record: Control+Shift+Escape held at the top of the cycle or after any drained record sends one
// Stop and pauses 100 ms, at most once per cycle. While the three are held no trigger starts, and a
// trigger held through the stop, or completed by any record drained while they are held, must be let
// go and pressed anew. A press that completes both the
// toggle and a trigger that has started nothing yet does one of the two: that of the combination
// naming more keys, the toggle when they name as many.
//
// Thread safety: a HookCapture belongs to the one thread that calls cycle(). It takes the binding's
// lock only with a non-waiting attempt, reads the allow-list from the safety settings' published
// snapshot and never waits for their lock, and holds no lock while it sends a command.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "hook_capture/active_macro.h"
#include "hook_capture/allow_list.h"
#include "hook_capture/trigger_input.h"
#include "macro_engine/safety.h"
#include "platform/clock.h"
#include "platform/foreground_program.h"
#include "platform/hook_facility.h"
#include "platform/thread_control.h"

namespace keltrin::hook_capture {

// The log target of this module.
inline constexpr std::string_view kLogTarget = "keltrin_lib::hook_capture";

// The UI event the toggle combination fires, and its payload (JSON null).
inline constexpr std::string_view kToggleActiveEvent = "toggle-active";
inline constexpr std::string_view kToggleActivePayload = "null";

inline constexpr platform::Duration kHoldThreshold = 50 * platform::kNanosPerMilli;
inline constexpr platform::Duration kAllowCheckInterval = 200 * platform::kNanosPerMilli;
inline constexpr platform::Duration kEmergencyStopPause = 100 * platform::kNanosPerMilli;
inline constexpr platform::Duration kLiveSleep = 1 * platform::kNanosPerMilli;
inline constexpr platform::Duration kIdleSleep = 10 * platform::kNanosPerMilli;

// Where Start and Stop go: the engine's command channel in production.
class EngineCommands {
 public:
  virtual ~EngineCommands() = default;
  virtual void start(std::shared_ptr<const MacroScript> script) = 0;
  virtual void stop() = 0;
};

// send_start_command and send_stop_command of the process-wide engine.
EngineCommands& engine_commands();

// The shell's event emission to the page. A failed emission is the shell's concern: the hook thread
// drops it without a log.
class UiEvents {
 public:
  virtual ~UiEvents() = default;
  // Gives whether the event was handed over; `payload_json` is JSON text.
  virtual bool emit(std::string_view event, std::string_view payload_json) = 0;
};

struct HookCaptureDeps {
  platform::HookEventSource& events;
  platform::Clock& clock;
  // Its sleep_for paces the cycles.
  platform::ThreadControl& thread_control;
  EngineCommands& commands;
  UiEvents& ui;
  const ActiveMacroCell& binding;
  const macro_engine::SafetyStore& safety;
  platform::ForegroundProgram& foreground;
};

enum class TriggerPhase : std::uint8_t { Idle, Pending, Fired };

class HookCapture {
 public:
  explicit HookCapture(const HookCaptureDeps& deps);

  // One cycle, its sleep included. False once the record source reported that its producers are
  // gone: the thread then ends.
  bool cycle();

  // For tests: the state as the last cycle left it.
  const std::unordered_set<TriggerInput, TriggerInputHash>& pressed_inputs() const { return pressed_inputs_; }
  TriggerPhase phase() const { return phase_; }
  bool toggle_latched() const { return toggle_latched_; }
  bool target_allowed() const { return target_allowed_; }

 private:
  bool emergency_keys_held() const;
  void emergency_stop();
  void reload();
  void refresh_target_allowed();
  // Gives whether any record arrived; sets `closed` when the source is done.
  bool drain(bool& closed);
  void handle(const platform::KeyboardHookEvent& event);
  void handle(const platform::MouseHookEvent& event);
  void toggle_after_press();
  void toggle_after_release();
  void note_press_for_chord(const TriggerInput& input);
  bool evaluate_trigger();
  bool trigger_down() const;
  bool held(const KeyCombo& combo) const;
  void start_macro(std::uint64_t loop_count);

  HookCaptureDeps deps_;

  std::unordered_set<TriggerInput, TriggerInputHash> pressed_inputs_;
  std::unordered_set<std::uint32_t> down_keys_;
  std::unordered_map<KeyCode, std::uint32_t> key_press_counts_;
  bool toggle_latched_ = false;
  // This cycle has sent its emergency Stop.
  bool emergency_stopped_ = false;

  // The thread's own copy of the binding.
  ActiveMacro binding_;

  bool target_allowed_ = true;
  platform::Instant last_allow_check_;

  TriggerPhase phase_ = TriggerPhase::Idle;
  platform::Instant pending_since_ = 0;
  bool was_live_ = false;
  bool chord_spoiled_ = false;
};

// The production thread body: raises the thread to time-critical priority on the first processor,
// starts the hook facility (a second start logs "[macro] failed to initialise global hook" and ends
// the thread), then cycles until the facility reports that its producers are gone, which on Windows
// never happens. Uses the process-wide binding, safety settings, foreground lookup, clock and engine.
void run_hook_capture(UiEvents& ui);
// The same with a facility of the caller's choosing.
void run_hook_capture(platform::HookFacility& facility, UiEvents& ui);

}  // namespace keltrin::hook_capture
