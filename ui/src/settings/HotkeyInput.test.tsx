import { describe, expect, it } from "vitest";

import { hotkeyFromKey } from "./HotkeyInput";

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
