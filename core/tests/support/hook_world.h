// HookWorld: everything a HookCapture talks to, on virtual time, for driving its cycle from a test.
//
// The clock moves only when the capture sleeps. Scheduled steps (key and button records, a new
// foreground program, new safety settings, a new store of the binding) happen when virtual time
// reaches them, also in the middle of a sleep, so records arrive in the queue as they would from the
// real hooks. Engine commands and UI events are recorded with the instant they were sent at.
//
// Thread safety: none; one test thread uses it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hook_capture/hook_thread.h"

namespace keltrin::hook_capture::testing {

using platform::Duration;
using platform::Instant;

inline constexpr Duration kMs = platform::kNanosPerMilli;
constexpr Instant ms(std::int64_t n) {
  return n * kMs;
}

// Virtual-key codes the tests press.
inline constexpr std::uint32_t kVkA = 0x41, kVkT = 0x54, kVkX = 0x58;
inline constexpr std::uint32_t kVkF9 = 0x78, kVkF10 = 0x79;
inline constexpr std::uint32_t kVkLShift = 0xA0, kVkRShift = 0xA1, kVkLControl = 0xA2, kVkEscape = 0x1B;

struct Command {
  enum class Kind : std::uint8_t { Start, Stop };
  Instant at = 0;
  Kind kind = Kind::Stop;
  std::uint64_t loop_count = 0;  // of a Start
  friend bool operator==(const Command&, const Command&) = default;
};
std::ostream& operator<<(std::ostream& out, const Command& command);
inline Command start(std::int64_t at_ms, std::uint64_t loop_count) {
  return {ms(at_ms), Command::Kind::Start, loop_count};
}
inline Command stop(std::int64_t at_ms) {
  return {ms(at_ms), Command::Kind::Stop, 0};
}

class HookWorld;

struct Step {
  Instant at;
  std::function<void(HookWorld&)> act;
};

// What is armed when a world is set up.
struct Arming {
  records::TriggerMode mode = records::TriggerMode::hold_loop;
  std::string trigger = "F9";
  std::string toggle;
  bool active = true;
  std::vector<std::string> allowlist;
  std::optional<std::string> foreground = "notepad.exe";
};

class HookWorld final : public platform::Clock, public platform::ThreadControl {
 public:
  HookWorld();

  // Stores the binding and builds the capture at the current instant. The hotkeys are read as the
  // program reads them (watched_combo on the system's layout): a text it cannot watch arms nothing.
  void arm(const Arming& arming);
  // Stores the arming's binding again: a new generation.
  void rearm(const Arming& arming);
  // Builds the capture at the current instant over `binding` instead of the world's own, with the
  // arming's allow-list and foreground program and nothing stored: for tests that store the binding
  // as the program does, through set_active_macro into the process-wide one.
  void watch(const ActiveMacroCell& binding, const Arming& arming = {});
  // Happens when virtual time reaches `step.at`; steps already due happen at once.
  void schedule(Step step);

  HookCapture& capture() { return *capture_; }
  const ActiveMacroCell& binding() const { return binding_; }
  bool cycle() { return capture_->cycle(); }
  // Cycles until virtual time has reached `until`.
  void run_until(Instant until);
  // Sets the time without a sleep, for rules that hinge on a single nanosecond.
  void set_time(Instant t);

  platform::HookQueue& queue() { return queue_; }
  void key(std::uint32_t vk, platform::KeyTransition transition,
           platform::Injected injected = platform::Injected::No);
  void button(platform::MouseHookKind kind, platform::MouseHookButton button,
              platform::Injected injected = platform::Injected::No);
  void set_foreground(std::optional<std::string> name) { foreground_.name = std::move(name); }
  void set_allowlist(std::vector<std::string> allowlist);
  macro_engine::SafetyStore& safety() { return safety_; }

  const std::vector<Command>& commands() const { return commands_.log; }
  // The scripts every Start carried, in order.
  const std::vector<std::shared_ptr<const MacroScript>>& started_scripts() const { return commands_.scripts; }
  void clear_commands() { commands_.log.clear(), commands_.scripts.clear(); }
  const std::vector<Instant>& toggle_events() const { return ui_.at; }
  void fail_ui_events() { ui_.fail = true; }
  int foreground_lookups() const { return foreground_.lookups; }
  const std::vector<Duration>& sleeps() const { return sleeps_; }
  // The macro every world arms: three actions, its own loop count 7.
  static MacroScript armed_macro(records::TriggerMode mode);

  // Clock
  Instant now() override { return now_; }
  // ThreadControl: sleeping is what moves time on.
  bool set_current_thread_priority(int) override { return true; }
  bool set_current_thread_affinity(std::uint64_t) override { return true; }
  void begin_1ms_timer_resolution() override {}
  void pause() override {}
  void sleep_for(Duration duration) override;

 private:
  struct Commands final : EngineCommands {
    HookWorld* world;
    std::vector<Command> log;
    std::vector<std::shared_ptr<const MacroScript>> scripts;
    void start(std::shared_ptr<const MacroScript> script) override;
    void stop() override;
  };
  struct Ui final : UiEvents {
    HookWorld* world;
    std::vector<Instant> at;
    bool fail = false;
    bool emit(std::string_view event, std::string_view payload_json) override;
  };
  struct Foreground final : platform::ForegroundProgram {
    std::optional<std::string> name;
    int lookups = 0;
    std::optional<std::string> get_foreground_process_name() override {
      ++lookups;
      return name;
    }
  };

  void deliver_due_steps();

  Instant now_ = 0;
  std::vector<Duration> sleeps_;
  std::vector<Step> steps_;  // not yet due, in schedule order
  platform::HookQueue queue_;
  Commands commands_;
  Ui ui_;
  Foreground foreground_;
  ActiveMacroCell binding_;
  macro_engine::SafetyStore safety_;
  std::unique_ptr<HookCapture> capture_;
};

// Steps for the scenario tables.
Step down(std::int64_t at_ms, std::uint32_t vk, platform::Injected injected = platform::Injected::No);
Step up(std::int64_t at_ms, std::uint32_t vk, platform::Injected injected = platform::Injected::No);
Step mouse_down(std::int64_t at_ms, platform::MouseHookButton button,
                platform::Injected injected = platform::Injected::No);
Step mouse_up(std::int64_t at_ms, platform::MouseHookButton button,
              platform::Injected injected = platform::Injected::No);
Step foreground(std::int64_t at_ms, std::optional<std::string> name);
Step allowlist(std::int64_t at_ms, std::vector<std::string> list);
// A new store of the binding; `active` false disarms.
Step store_again(std::int64_t at_ms, Arming arming);

}  // namespace keltrin::hook_capture::testing
