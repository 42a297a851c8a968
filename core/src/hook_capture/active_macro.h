// The armed binding: which macro the hotkey fires and which two hotkeys are in force.
//
// The web UI decides it and `set_active_macro` stores it here with `store_active_macro`; the hook
// thread reads it. Every store makes a new generation, also when nothing changed, and the hook thread
// reloads on every new generation. The binding is armed exactly when the UI's flag is set, the macro
// has at least one action and the trigger combination is not empty; when armed, a script is present
// and the trigger is not empty.
//
// `ActiveMacroCell` is the binding with its reader-writer lock, an instance tests build on their
// own; `active_macro()` is the process-wide one (ACTIVE_MACRO), created empty on first use and never
// destroyed, since the detached hook thread may still read it while the process exits.
//
// Thread safety: `store` may be called from any thread (the command thread in practice) and waits
// while a reader copies the binding. `try_read_if_newer` never waits: while a store holds the lock
// it answers Busy. The generation is read and written only under the lock, together with the fields.
// The shared script is never changed in place; a store replaces the reference.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "hook_capture/trigger_input.h"
#include "records/macro_script.h"

namespace keltrin::hook_capture {

using records::MacroScript;

struct ActiveMacro {
  KeyCombo trigger_keys;
  KeyCombo toggle_keys;
  // Absent before the first store and whenever the stored macro has no actions.
  std::shared_ptr<const MacroScript> script;
  std::uint64_t generation = 0;
  bool armed = false;
};

class ActiveMacroCell {
 public:
  enum class Read : std::uint8_t { Busy, Same, Reloaded };

  // Stores the binding as the next generation and gives whether it is armed. The caller sends Stop
  // when it is not, after this has returned (and so after the lock is released).
  bool store(MacroScript script, bool active, KeyCombo trigger, KeyCombo toggle);

  // Without waiting: Busy while a store holds the lock; Same when the generation is still
  // `last_generation`; otherwise copies the binding (a new reference to the same script) into `out`
  // and gives Reloaded.
  Read try_read_if_newer(std::uint64_t last_generation, ActiveMacro& out) const;

  // A copy of the binding, waiting for the lock if need be.
  ActiveMacro read() const;

  // Holds the lock as a store does, for as long as the returned lock lives. Lets tests show that the
  // hook thread skips a reload rather than wait for a writer.
  std::unique_lock<std::shared_mutex> hold_write_lock() const { return std::unique_lock(mutex_); }

 private:
  mutable std::shared_mutex mutex_;
  ActiveMacro binding_;
};

// ACTIVE_MACRO.
ActiveMacroCell& active_macro();

// Stores into ACTIVE_MACRO; gives whether the binding is armed.
bool store_active_macro(MacroScript script, bool active, KeyCombo trigger, KeyCombo toggle);

// A new shared copy of the armed macro, equal in name, actions and trigger mode, with its loop count
// replaced: 1 for a single run, 0 for a run that repeats until Stop. The armed macro is not changed.
std::shared_ptr<const MacroScript> clone_armed_script(const MacroScript& armed, std::uint64_t loop_count);

}  // namespace keltrin::hook_capture
