import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { HotkeyInput, hotkeyFromKey } from "./HotkeyInput";

const toastError = vi.hoisted(() => vi.fn());
vi.mock("../components/ui/toaster", () => ({ toast: { error: toastError } }));

const press = (key: string, mods: Partial<Record<"ctrlKey" | "shiftKey" | "altKey" | "metaKey", boolean>> = {}) =>
  hotkeyFromKey({ key, ctrlKey: false, shiftKey: false, altKey: false, metaKey: false, ...mods });

describe("hotkeyFromKey", () => {
  it.each<[string, string, Parameters<typeof press>[1], string | null]>([
    ["Control and Shift with A", "A", { ctrlKey: true, shiftKey: true }, "Ctrl+Shift+a"],
    ["all modifiers in fixed order", "x", { metaKey: true, altKey: true, shiftKey: true, ctrlKey: true }, "Ctrl+Shift+Alt+Meta+x"],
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
    ["the plus key", "+", { shiftKey: true }, "Shift++"],
  ])("%s", (_, key, mods, expected) => {
    expect(press(key, mods)).toBe(expected);
  });
});

describe("HotkeyInput", () => {
  afterEach(() => {
    cleanup();
    toastError.mockReset();
  });

  it.each<[string, string, Parameters<typeof press>[1], string | null]>([
    // case, key, modifiers, hotkey passed on (null: refused, the value stays)
    ["a key that types é", "é", {}, null],
    ["Ctrl with a key that types ß", "ß", { ctrlKey: true }, null],
    ["Shift with a key that types É", "É", { shiftKey: true }, null],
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
