import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { HotkeyInput, hotkeyFromKey } from "./HotkeyInput";

const toastError = vi.hoisted(() => vi.fn());
vi.mock("../components/ui/toaster", () => ({ toast: { error: toastError } }));

type Mods = Partial<Record<"ctrlKey" | "shiftKey" | "altKey" | "metaKey", boolean> & { code: string; keyCode: number }>;
const press = (key: string, mods: Mods = {}) => hotkeyFromKey({ key, ctrlKey: false, shiftKey: false, altKey: false, metaKey: false, ...mods });

const MINUS_EQUALS = { refused: "Keltrin cannot watch the keys that type -, _, = and +." };

describe("hotkeyFromKey", () => {
  it.each<[string, string, Mods, ReturnType<typeof hotkeyFromKey>]>([
    ["Control and Shift with A", "A", { ctrlKey: true, shiftKey: true }, "Ctrl+Shift+a"],
    ["all modifiers in fixed order", "x", { metaKey: true, altKey: true, shiftKey: true, ctrlKey: true, keyCode: 0x58 }, "Ctrl+Shift+Alt+Meta+x"],
    ["Shift alone keeps recording", "Shift", { shiftKey: true }, null],
    ["Control alone keeps recording", "Control", { ctrlKey: true }, null],
    ["Meta alone keeps recording", "Meta", { metaKey: true }, null],
    ["Escape cancels", "Escape", {}, "cancel"],
    ["Escape with Ctrl and Shift still cancels", "Escape", { ctrlKey: true, shiftKey: true }, "cancel"],
    ["Backspace clears", "Backspace", { altKey: true }, ""],
    ["the space bar", " ", { altKey: true }, "Alt+Space"],
    ["a function key", "F10", {}, "F10"],
    ["a named key", "ArrowUp", { ctrlKey: true }, "Ctrl+ArrowUp"],
    ["Tab", "Tab", {}, "Tab"],
    ["the shifted character of 1", "!", { shiftKey: true }, "Shift+!"],
    ["AltGr alone keeps recording", "AltGraph", { ctrlKey: true, altKey: true }, null],
    ["Shift with = (the + key)", "+", { shiftKey: true }, MINUS_EQUALS],
    ["Shift with - (the _ key)", "_", { shiftKey: true }, MINUS_EQUALS],
    ["Ctrl with =", "=", { ctrlKey: true }, MINUS_EQUALS],
    ["Ctrl with Pause", "Pause", { ctrlKey: true }, { refused: "Keltrin cannot watch the Pause key." }],
    ["Ctrl with the keypad's +, by the keypad key", "+", { ctrlKey: true, code: "NumpadAdd" }, "Ctrl+numpadadd"],
    ["the keypad's 5", "5", { code: "Numpad5" }, "numpad5"],
    ["AltGr with Q on a German keyboard, by the letter on the key", "@", { ctrlKey: true, altKey: true, code: "KeyQ", keyCode: 0x51 }, "Ctrl+Alt+q"],
  ])("%s", (_, key, mods, expected) => {
    expect(press(key, mods)).toEqual(expected);
  });
});

describe("HotkeyInput", () => {
  afterEach(() => {
    cleanup();
    toastError.mockReset();
  });

  it.each<[string, string, Mods, string | null]>([
    // case, key, modifiers, hotkey passed on (null: refused, the value stays)
    ["a key that types é", "é", {}, null],
    ["Ctrl with a key that types ß", "ß", { ctrlKey: true }, null],
    ["Shift with a key that types É", "É", { shiftKey: true }, null],
    ["Shift with =", "+", { shiftKey: true }, null],
    ["Scroll Lock", "ScrollLock", {}, null],
    ["Shift with 1", "!", { shiftKey: true }, "Shift+!"],
    ["Ctrl with a", "a", { ctrlKey: true }, "Ctrl+a"],
  ])("records %s or refuses it at once, saying why", (_case, key, mods, hotkey) => {
    const changes: string[] = [];
    render(<HotkeyInput value="F9" onChange={(value) => changes.push(value)} />);
    const field = screen.getByRole("button");
    fireEvent.click(field);
    expect(screen.getByDisplayValue("Recording...")).toBeTruthy();
    fireEvent.keyDown(window, { key, ...mods });
    expect(changes).toEqual(hotkey === null ? [] : [hotkey]);
    expect(field.dataset.recording).toBe("false");
    if (hotkey === null) {
      expect(screen.getByDisplayValue("F9")).toBeTruthy();
      expect(toastError).toHaveBeenCalledTimes(1);
      expect(toastError.mock.calls[0][0]).toBe(`The key "${key}" cannot be used in a hotkey`);
    } else {
      expect(toastError).not.toHaveBeenCalled();
    }
  });
});
