// Keeps the core's armed binding equal to the store: after the first render, and after every render
// in which the armed flag, a hotkey or anything of the open macro (its JSON text) changed, the whole
// binding goes to the core. Calls are not awaited and may overlap; the core applies them in order.
// A macro armed with a trigger the core cannot watch (one stored before the page refused such
// keys, or none at all), or with one that names the keys of the arm/disarm hotkey (a macro of the
// library whose trigger was set before that hotkey took its keys), is armed as it is, and the user
// is told why it will not fire: the core watches neither, and on the arm/disarm hotkey's keys it
// only arms and disarms.
import { useEffect, useRef } from "react";

import { toast } from "../components/ui/toaster";
import { errorText } from "../lib/errors";
import { clashRefusal, hotkeyRefusal } from "../lib/hotkeyKeys";
import { sameJsonText } from "../lib/jsonText";
import { isInShell, setActiveMacro, type ActiveMacroBinding } from "../shell";
import { useStore } from "../store";
import type { Script } from "../types";

/** The macro's own trigger when it has one (an empty text counts), else the default trigger. */
export function bindingOf(script: Script, comboHotkey: string, toggleHotkey: string, active: boolean): ActiveMacroBinding {
  const combo = script.trigger_hotkey != null ? script.trigger_hotkey : comboHotkey;
  return { script, active, combo, toggleHotkey };
}

// A macro the core always accepts, sent to disarm it.
const DISARMED: Omit<ActiveMacroBinding, "combo" | "toggleHotkey"> = {
  script: { id: "", name: "", actions: [], loop_count: 1, trigger_mode: "hold_loop" },
  active: false,
};

let newest = 0;

/**
 * Sends one binding. When the core refuses the newest one, it would keep the binding it had before
 * armed, and a trigger would play a macro the user no longer sees: the core is disarmed with a call
 * it accepts, and the user is told with the core's text.
 */
export function pushBinding(binding: ActiveMacroBinding): Promise<void> {
  // Without the shell there is no core to keep in step.
  if (!isInShell()) return Promise.resolve();
  const call = ++newest;
  return setActiveMacro(binding).catch((error: unknown) => {
    console.error("[native-sync] set_active_macro failed:", error);
    if (call !== newest) return;
    toast.error("The core refused this macro", { description: errorText(error) });
    return setActiveMacro({ ...DISARMED, combo: binding.combo, toggleHotkey: binding.toggleHotkey }).catch((again: unknown) =>
      console.error("[native-sync] disarming failed:", again),
    );
  });
}

function tellCannotFire(combo: string, reason: string): void {
  toast.warning(combo === "" ? "The armed macro has no trigger" : `The armed macro's trigger "${combo}" will not fire`, {
    id: "armed-trigger-cannot-fire",
    description: `${reason} Choose another trigger in the toolbar.`,
  });
}

export function useNativeSync(): void {
  const activeScript = useStore((state) => state.activeScript);
  const comboHotkey = useStore((state) => state.comboHotkey);
  const toggleHotkey = useStore((state) => state.toggleHotkey);
  const isActive = useStore((state) => state.isActive);
  const previous = useRef<{ isActive: boolean; comboHotkey: string; toggleHotkey: string; script: Script } | undefined>(undefined);
  // The trigger the user was last told about while armed, told once until it changes or disarms.
  const told = useRef<string | null>(null);

  useEffect(() => {
    // Compared with the last values sent rather than a first-run flag, so a second run of the
    // effect with the same values (development mode) sends nothing. The macro is compared by its
    // JSON text without writing it out, which on a macro of thousands of actions would cost more
    // than a frame on every change.
    const last = previous.current;
    const same =
      last !== undefined &&
      last.isActive === isActive &&
      last.comboHotkey === comboHotkey &&
      last.toggleHotkey === toggleHotkey &&
      sameJsonText(last.script, activeScript);
    previous.current = { isActive, comboHotkey, toggleHotkey, script: activeScript };
    if (same) return;
    const binding = bindingOf(activeScript, comboHotkey, toggleHotkey, isActive);
    const reason = isActive ? (hotkeyRefusal(binding.combo) ?? clashRefusal(binding.combo, toggleHotkey, "The Active Hotkey")) : null;
    if (reason === null) told.current = null;
    else if (told.current !== binding.combo) {
      told.current = binding.combo;
      tellCannotFire(binding.combo, reason);
    }
    void pushBinding(binding);
  }, [isActive, comboHotkey, toggleHotkey, activeScript]);
}
