// Recording a trigger by pressing it: while on, listeners on the window in the capture phase take
// every key and mouse-button press and release, ahead of the sheet's own Escape handling (the
// press is marked handled there, so Escape ends recording instead of closing the sheet).
//
// A held key is known by its place on the keyboard (KeyboardEvent.code), not by its name: a digit
// pressed with Shift is "!" and let go after Shift as "1", and its release must still end its
// press. A click on one of the sheet's own controls (Confirm, Cancel, the record toggle, the key
// buttons) ends recording and is not recorded, so that "Confirm" confirms what was recorded
// rather than the left button; a button pressed anywhere else is recorded.
//
// A key the core cannot watch ends recording at once: the selection goes back to what it was when
// recording began, and the sheet shows why. Left out, the key would leave a selection of the other
// keys held with it (Shift alone for Shift with =), which the user might confirm unaware.
import { useEffect, useRef, useState, type RefObject } from "react";

import { recordedKeyName, type KeyPress } from "../lib/hotkeyKeys";

const MOUSE_TOKENS: Record<number, string> = { 0: "lmb", 1: "mmb", 2: "rmb" };

export interface KeyRecording {
  recording: boolean;
  /**
   * Switches recording on or off, with nothing held: the record toggle's click handler. A click
   * that has already ended recording, as a click on a control does, changes nothing more.
   */
  toggle: (click?: { nativeEvent: Event }) => void;
}

/** The token a key press records, or why it is refused. */
export function recordedToken(event: KeyPress): { token: string } | { refused: string } {
  const recorded = recordedKeyName(event, "token");
  return "refused" in recorded ? recorded : { token: recorded.name };
}

/** A key refused while recording: its name as the web view reported it, and why. */
export interface RefusedKey {
  key: string;
  reason: string;
}

// Where a held key or button is kept: a key by its place (its name where the web view gives none).
const keyPlace = (event: KeyboardEvent) => `key:${event.code || event.key}`;
const buttonPlace = (button: number) => `button:${button}`;

/**
 * `shown` false (the sheet closed) switches recording off. `select` receives what is held at each
 * press, the empty set on Escape, and `selection` as it was when recording began when a key is
 * refused; `refuse` receives the refused key. Both must keep their identity (a state setter does).
 * `sheet` is the sheet's element: a `button` inside it is one of its controls.
 */
export function useKeyRecording(
  shown: boolean,
  selection: Set<string>,
  select: (tokens: Set<string>) => void,
  refuse: (refused: RefusedKey) => void,
  sheet: RefObject<HTMLElement | null>,
): KeyRecording {
  const [recording, setRecording] = useState(false);
  // What is held: the token of each key or button, by where it was pressed.
  const held = useRef(new Map<string, string>());
  const before = useRef(selection);
  // The click on a control that ended recording, which the record toggle's own handler then sees.
  const endingClick = useRef<Event | null>(null);
  if (!shown && recording) setRecording(false);

  useEffect(() => {
    if (!recording) return;
    const stop = () => {
      held.current.clear();
      setRecording(false);
    };
    const hold = (place: string, token: string) => {
      held.current.set(place, token);
      select(new Set(held.current.values()));
    };
    // Letting go of something not held (pressed before recording began, or refused) ends nothing.
    const release = (place: string) => {
      if (held.current.delete(place) && held.current.size === 0) setRecording(false);
    };
    const onControl = (event: Event) => {
      const control = event.target instanceof Element ? event.target.closest("button") : null;
      return control !== null && (sheet.current?.contains(control) ?? false);
    };
    const onKeyDown = (event: KeyboardEvent) => {
      event.preventDefault();
      if (event.key === "Escape") {
        stop();
        select(new Set());
        return;
      }
      const recorded = recordedToken(event);
      if ("refused" in recorded) {
        stop();
        select(before.current);
        refuse({ key: event.key, reason: recorded.refused });
        return;
      }
      hold(keyPlace(event), recorded.token);
    };
    const onKeyUp = (event: KeyboardEvent) => release(keyPlace(event));
    const onMouseDown = (event: MouseEvent) => {
      if (onControl(event)) return;
      event.preventDefault();
      const token = MOUSE_TOKENS[event.button];
      if (token) hold(buttonPlace(event.button), token);
    };
    const onMouseUp = (event: MouseEvent) => release(buttonPlace(event.button));
    // Ahead of the control's own handler, which then acts on the selection as it stands.
    const onClick = (event: MouseEvent) => {
      if (!onControl(event)) return;
      endingClick.current = event;
      stop();
    };
    const onContextMenu = (event: MouseEvent) => event.preventDefault();
    const listeners: [string, (event: never) => void][] = [
      ["keydown", onKeyDown],
      ["keyup", onKeyUp],
      ["mousedown", onMouseDown],
      ["mouseup", onMouseUp],
      ["click", onClick],
      ["contextmenu", onContextMenu],
    ];
    for (const [name, listener] of listeners) window.addEventListener(name, listener as EventListener, true);
    return () => {
      for (const [name, listener] of listeners) window.removeEventListener(name, listener as EventListener, true);
    };
  }, [recording, select, refuse, sheet]);

  const toggle = (click?: { nativeEvent: Event }) => {
    if (click && click.nativeEvent === endingClick.current) return;
    held.current.clear();
    before.current = selection;
    setRecording((on) => !on);
  };

  return { recording, toggle };
}
