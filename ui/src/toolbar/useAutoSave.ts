// The toolbar saves the open macro by itself 1000 ms after its trigger or its trigger mode changed,
// with the macro as it was at that change. A further change within the second starts the wait
// again; the toolbar going away cancels it.
//
// Two cases would otherwise lose or undo work:
// - A "Save Actions" of the same macro cancels the pending save: the manual save already holds the
//   change, and the older snapshot arriving after it would overwrite the newer save.
// - Loading another macro saves the previous macro's pending snapshot at once instead of dropping
//   it, so a trigger change made just before the load is kept in the library.
import { useCallback, useEffect, useLayoutEffect, useRef } from "react";

import type { Script } from "../types";

export const AUTO_SAVE_DELAY_MS = 1000;

interface Seen {
  id: string;
  hotkey: string | null;
  mode: string;
}

interface Pending {
  timer: ReturnType<typeof setTimeout>;
  script: Script;
}

export interface AutoSave {
  /** Drops a pending save of the macro `id` (a manual save of it has been started). */
  cancel: (id: string) => void;
}

export function useAutoSave(script: Script, save: (script: Script) => Promise<void>): AutoSave {
  const seen = useRef<Seen | null>(null);
  const pending = useRef<Pending | null>(null);
  // The save the timer calls is the one passed last, set at the commit.
  const saveRef = useRef(save);
  useLayoutEffect(() => {
    saveRef.current = save;
  }, [save]);

  const run = useCallback((snapshot: Script) => {
    saveRef.current(snapshot).catch((error: unknown) => console.error("Auto-save failed:", error));
  }, []);

  const drop = useCallback(() => {
    if (pending.current) clearTimeout(pending.current.timer);
    pending.current = null;
  }, []);

  // Looks at every new macro object; only its id, trigger and mode count, and the snapshot is the
  // macro of the render that changed them.
  useEffect(() => {
    const now: Seen = { id: script.id, hotkey: script.trigger_hotkey ?? null, mode: script.trigger_mode };
    const before = seen.current;
    seen.current = now;
    // The first look when the toolbar is shown is no change.
    if (!before) return;
    if (before.id !== now.id && pending.current) {
      const previous = pending.current.script;
      drop();
      run(previous);
    }
    if (before.hotkey === now.hotkey && before.mode === now.mode) return;
    drop();
    const snapshot = script;
    pending.current = {
      script: snapshot,
      timer: setTimeout(() => {
        pending.current = null;
        run(snapshot);
      }, AUTO_SAVE_DELAY_MS),
    };
  }, [script, run, drop]);

  useEffect(() => drop, [drop]);

  const cancel = useCallback(
    (id: string) => {
      if (pending.current?.script.id === id) drop();
    },
    [drop],
  );
  return { cancel };
}
