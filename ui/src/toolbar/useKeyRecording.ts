// Recording a trigger by pressing it: while on, listeners on the window in the capture phase take
// every key and mouse-button press and release, ahead of the sheet's own Escape handling (the
// press is marked handled there, so Escape ends recording instead of closing the sheet). A mouse
// press is recorded before the click it belongs to, so a click on any control of the sheet,
// "Confirm" included, is itself recorded as the left button.
//
// A key the core cannot watch ends recording at once: the selection goes back to what it was when
// recording began, and a toast says why. Left out, the key would leave a selection of the other
// keys held with it (Shift alone for Shift with =), which the user might confirm unaware.
import { useEffect, useRef, useState } from "react";

import { toast } from "../components/ui/toaster";
import { recordedKeyName, type KeyPress } from "../lib/hotkeyKeys";

const MOUSE_TOKENS: Record<number, string> = { 0: "lmb", 1: "mmb", 2: "rmb" };

export interface KeyRecording {
  recording: boolean;
  /** Switches recording on or off, with nothing held. */
  toggle: () => void;
}

/** The token a key press records, or why it is refused. */
export function recordedToken(event: KeyPress): { token: string } | { refused: string } {
  const recorded = recordedKeyName(event, "token");
  return "refused" in recorded ? recorded : { token: recorded.name };
}

/**
 * `shown` false (the sheet closed) switches recording off. `select` receives what is held at each
 * press, the empty set on Escape, and `selection` as it was when recording began when a key is
 * refused; it must keep its identity (a state setter does).
 */
export function useKeyRecording(shown: boolean, selection: Set<string>, select: (tokens: Set<string>) => void): KeyRecording {
  const [recording, setRecording] = useState(false);
  const held = useRef(new Set<string>());
  const before = useRef(selection);
  if (!shown && recording) setRecording(false);

  useEffect(() => {
    if (!recording) return;
    const hold = (token: string) => {
      held.current.add(token);
      select(new Set(held.current));
    };
    const release = (token: string) => {
      held.current.delete(token);
      if (held.current.size === 0) setRecording(false);
    };
    const onKeyDown = (event: KeyboardEvent) => {
      event.preventDefault();
      if (event.key === "Escape") {
        held.current.clear();
        setRecording(false);
        select(new Set());
        return;
      }
      const recorded = recordedToken(event);
      if ("refused" in recorded) {
        held.current.clear();
        setRecording(false);
        select(before.current);
        // One toast at a time: a later refusal replaces it.
        toast.error(`The key "${event.key}" cannot be used in a hotkey`, { id: "hotkey-key-refused", description: recorded.refused });
        return;
      }
      hold(recorded.token);
    };
    // A key whose name changed since its press (a digit released after Shift) removes nothing, so
    // recording goes on until Escape or the toggle.
    const onKeyUp = (event: KeyboardEvent) => {
      const recorded = recordedToken(event);
      if ("token" in recorded) release(recorded.token);
    };
    const onMouseDown = (event: MouseEvent) => {
      event.preventDefault();
      const token = MOUSE_TOKENS[event.button];
      if (token) hold(token);
    };
    const onMouseUp = (event: MouseEvent) => {
      const token = MOUSE_TOKENS[event.button];
      if (token) release(token);
    };
    const onContextMenu = (event: MouseEvent) => event.preventDefault();
    const listeners: [string, (event: never) => void][] = [
      ["keydown", onKeyDown],
      ["keyup", onKeyUp],
      ["mousedown", onMouseDown],
      ["mouseup", onMouseUp],
      ["contextmenu", onContextMenu],
    ];
    for (const [name, listener] of listeners) window.addEventListener(name, listener as EventListener, true);
    return () => {
      for (const [name, listener] of listeners) window.removeEventListener(name, listener as EventListener, true);
    };
  }, [recording, select]);

  const toggle = () => {
    held.current.clear();
    before.current = selection;
    setRecording((on) => !on);
  };

  return { recording, toggle };
}
