/*
 * Runs a HookCapture against a world whose clock moves only through sleep_for or set_time. Each
 * time moves, due steps are taken out and acted on, so scheduled key, button, foreground,
 * allow-list and re-store steps land as time reaches them. The nested Commands and Ui hold a
 * pointer back to the world, so each start, stop and toggle event is stamped with the world's
 * current instant.
 */
#include "support/hook_world.h"

#include <ostream>

#include "hook_capture/virtual_keys.h"
#include "platform/input_sink.h"

namespace keltrin::hook_capture::testing {

std::ostream& operator<<(std::ostream& out, const Command& command) {
  // Nanoseconds are shown as milliseconds, so a Start at ms(250) with loop count 7 prints
  // "Start(loop 7)@250ms".
  const double at_ms = static_cast<double>(command.at) / kMs;
  if (command.kind == Command::Kind::Stop) return out << "Stop@" << at_ms << "ms";
  return out << "Start(loop " << command.loop_count << ")@" << at_ms << "ms";
}

HookWorld::HookWorld() {
  // Commands and Ui read the time through these pointers, so they must be set before any capture
  // runs.
  commands_.world = this;
  ui_.world = this;
}

MacroScript HookWorld::armed_macro(records::TriggerMode mode) {
  MacroScript script;
  script.name = "armed";
  script.actions = {records::MacroAction{records::KeyPress{"e"}}, records::MacroAction{records::Delay{250}},
                    records::MacroAction{records::SkipPoint{}}};
  script.loop_count = 7;
  script.trigger_mode = mode;
  return script;
}

void HookWorld::rearm(const Arming& arming) {
  // Hotkey text is turned into keys with the system's layout, so a combo reads here as the program
  // would read it.
  platform::InputSink& layout = platform::system_input_sink();
  binding_.store(armed_macro(arming.mode), arming.active, watched_combo(arming.trigger, layout).keys,
                 watched_combo(arming.toggle, layout).keys);
}

void HookWorld::arm(const Arming& arming) {
  // The binding is stored before the capture is built, so the first cycle already sees it.
  rearm(arming);
  watch(binding_, arming);
}

void HookWorld::watch(const ActiveMacroCell& binding, const Arming& arming) {
  set_allowlist(arming.allowlist);
  foreground_.name = arming.foreground;
  // The world is passed twice, as clock and as thread control; a second call replaces the capture
  // and drops the old one.
  capture_ = std::make_unique<HookCapture>(
      HookCaptureDeps{queue_, *this, *this, commands_, ui_, binding, safety_, foreground_});
}

void HookWorld::set_allowlist(std::vector<std::string> allowlist) {
  records::SafetySettings settings;
  settings.target_app_allowlist = std::move(allowlist);
  safety_.store(std::move(settings));
}

void HookWorld::schedule(Step step) {
  steps_.push_back(std::move(step));
  deliver_due_steps();
}

void HookWorld::deliver_due_steps() {
  // A step may schedule nothing new, but it may act on the world; take the due ones out first.
  std::vector<Step> due;
  // A step whose instant equals now counts as due; the rest stay in schedule order.
  std::erase_if(steps_, [&](Step& step) {
    if (step.at > now_) return false;
    due.push_back(std::move(step));
    return true;
  });
  // Acting only after the erase means a step may call schedule, which delivers again over a steps_
  // that no longer holds these.
  for (Step& step : due) step.act(*this);
}

void HookWorld::run_until(Instant until) {
  while (now_ < until) cycle();
}

void HookWorld::set_time(Instant t) {
  now_ = t;
  deliver_due_steps();
}

// Steps due anywhere within the sleep act together at its end, in schedule order, so their records
// reach the queue in that order.
void HookWorld::sleep_for(Duration duration) {
  sleeps_.push_back(duration);
  now_ += duration;
  deliver_due_steps();
}

void HookWorld::key(std::uint32_t vk, platform::KeyTransition transition, platform::Injected injected) {
  queue_.push(platform::KeyboardHookEvent{vk, transition, injected});
}

void HookWorld::button(platform::MouseHookKind kind, platform::MouseHookButton button,
                       platform::Injected injected) {
  queue_.push(platform::MouseHookEvent{kind, button, injected});
}

void HookWorld::Commands::start(std::shared_ptr<const MacroScript> script) {
  // Only the loop count is logged; the script itself is kept apart for started_scripts.
  log.push_back({world->now(), Command::Kind::Start, script->loop_count});
  scripts.push_back(std::move(script));
}

void HookWorld::Commands::stop() {
  log.push_back({world->now(), Command::Kind::Stop, 0});
}

bool HookWorld::Ui::emit(std::string_view event, std::string_view payload_json) {
  // Only toggle events with a null payload are counted; any other event is accepted but not
  // recorded.
  if (event == kToggleActiveEvent && payload_json == "null") at.push_back(world->now());
  // After fail_ui_events every emit reports failure to the capture.
  return !fail;
}

Step down(std::int64_t at_ms, std::uint32_t vk, platform::Injected injected) {
  return {ms(at_ms), [=](HookWorld& w) { w.key(vk, platform::KeyTransition::Down, injected); }};
}
Step up(std::int64_t at_ms, std::uint32_t vk, platform::Injected injected) {
  return {ms(at_ms), [=](HookWorld& w) { w.key(vk, platform::KeyTransition::Up, injected); }};
}
Step mouse_down(std::int64_t at_ms, platform::MouseHookButton button, platform::Injected injected) {
  return {ms(at_ms), [=](HookWorld& w) { w.button(platform::MouseHookKind::ButtonDown, button, injected); }};
}
Step mouse_up(std::int64_t at_ms, platform::MouseHookButton button, platform::Injected injected) {
  return {ms(at_ms), [=](HookWorld& w) { w.button(platform::MouseHookKind::ButtonUp, button, injected); }};
}
Step foreground(std::int64_t at_ms, std::optional<std::string> name) {
  // The name is moved into the step, so the step acts on its own copy when it comes due.
  return {ms(at_ms), [name = std::move(name)](HookWorld& w) { w.set_foreground(name); }};
}
Step allowlist(std::int64_t at_ms, std::vector<std::string> list) {
  return {ms(at_ms), [list = std::move(list)](HookWorld& w) { w.set_allowlist(list); }};
}
Step store_again(std::int64_t at_ms, Arming arming) {
  return {ms(at_ms), [arming = std::move(arming)](HookWorld& w) { w.rearm(arming); }};
}

}  // namespace keltrin::hook_capture::testing
