#include "hook_capture/active_macro.h"

#include <utility>

namespace keltrin::hook_capture {

bool ActiveMacroCell::store(MacroScript script, bool active, KeyCombo trigger, KeyCombo toggle) {
  const bool has_actions = !script.actions.empty();
  // Built before the lock is taken: the hook thread must never wait on a copy of the actions.
  auto shared = has_actions ? std::make_shared<const MacroScript>(std::move(script)) : nullptr;
  const bool armed = active && has_actions && !trigger.empty();
  std::shared_ptr<const MacroScript> previous;
  {
    std::unique_lock lock(mutex_);
    binding_.armed = armed;
    binding_.trigger_keys = std::move(trigger);
    binding_.toggle_keys = std::move(toggle);
    previous = std::exchange(binding_.script, std::move(shared));
    ++binding_.generation;
  }
  // The old macro may be the last reference to a long action list: released outside the lock.
  previous.reset();
  return armed;
}

ActiveMacroCell::Read ActiveMacroCell::try_read_if_newer(std::uint64_t last_generation,
                                                         ActiveMacro& out) const {
  std::shared_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return Read::Busy;
  if (binding_.generation == last_generation) return Read::Same;
  out = binding_;
  return Read::Reloaded;
}

ActiveMacro ActiveMacroCell::read() const {
  std::shared_lock lock(mutex_);
  return binding_;
}

ActiveMacroCell& active_macro() {
  static ActiveMacroCell* cell = new ActiveMacroCell;  // never destroyed, see the header
  return *cell;
}

bool store_active_macro(MacroScript script, bool active, KeyCombo trigger, KeyCombo toggle) {
  return active_macro().store(std::move(script), active, std::move(trigger), std::move(toggle));
}

std::shared_ptr<const MacroScript> clone_armed_script(const MacroScript& armed, std::uint64_t loop_count) {
  MacroScript copy = armed;
  copy.loop_count = loop_count;
  return std::make_shared<const MacroScript>(std::move(copy));
}

}  // namespace keltrin::hook_capture
