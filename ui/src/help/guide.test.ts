// The user guide's statements about the page itself (its defaults, its recorders, the trigger
// sheet, export names), checked against the page's own code. What it says about keys, triggers and
// the limits on playing is checked against the core, in the core's tests.
import { describe, expect, it } from "vitest";

import { exportFileName } from "../import-export";
import { hotkeyFromKey } from "../settings/HotkeyInput";
import { createAppStore } from "../store";
import { SECTIONS } from "../toolbar/ComboSelectorModal";
import { formatCombo, normalizeKey, validateCombo } from "../toolbar/combo";
import { recordedToken } from "../toolbar/useKeyRecording";
import { AUTO_SAVE_DELAY_MS } from "../toolbar/useAutoSave";
import { getArticle } from "./articles";

/** The code spans of `text`, which the article `id` must say as it stands. */
function said(id: string, text: string): string[] {
  expect(getArticle(id)?.content, `${id}.md no longer says: ${text}`).toContain(text);
  return [...text.matchAll(/`([^`]*)`/g)].map((match) => match[1]);
}

describe("the guide's statements about the page", () => {
  it("names the hotkeys a first start has", () => {
    said("settings-preferences", "It is **F9** when you first start Keltrin.");
    said("settings-preferences", "It is **F10** when you first start Keltrin");
    const state = createAppStore(() => new Storage()).getState();
    expect([state.comboHotkey, state.toggleHotkey]).toEqual(["F9", "F10"]);
  });

  it("says how the settings' recorder writes a key that types a character", () => {
    const [capital, digit] = said("settings-preferences", "Shift with A gives `Shift+a`, and Shift with 1 gives `Shift+!` on a US keyboard");
    expect(hotkeyFromKey({ key: "A", ctrlKey: false, shiftKey: true, altKey: false, metaKey: false })).toBe(capital);
    expect(hotkeyFromKey({ key: "!", ctrlKey: false, shiftKey: true, altKey: false, metaKey: false })).toBe(digit);
  });

  it("says how the trigger sheet's recording writes a key that types a character", () => {
    const [recorded] = said("triggers-hotkeys", "Shift with 1 gives `shift+!` on a US keyboard");
    // The keys as the web view names them while Shift is held.
    expect(formatCombo(new Set(["Shift", "!"].map(normalizeKey)))).toBe(recorded);
    expect(validateCombo(recorded)).toEqual({ valid: true, value: recorded });
  });

  it("says how the recorders write keypad keys and AltGr combinations", () => {
    const [keypad] = said("settings-preferences", "Ctrl with the keypad's + gives `Ctrl+numpadadd`");
    expect(hotkeyFromKey({ key: "+", code: "NumpadAdd", ctrlKey: true, shiftKey: false, altKey: false, metaKey: false })).toBe(keypad);
    const [altGraph] = said("triggers-hotkeys", "AltGr with Q gives `ctrl+alt+q`");
    // AltGr with Q types @ on a German keyboard; Windows reports AltGr as Control and Alt.
    const held = ["Control", "AltGraph"].map(normalizeKey);
    const q = recordedToken({ key: "@", code: "KeyQ", keyCode: 0x51, ctrlKey: true, altKey: true });
    expect(formatCombo(new Set([...held, "token" in q ? q.token : "refused"]))).toBe(altGraph);
  });

  it("says the trigger sheet offers no key the core cannot watch, and refuses them", () => {
    said("triggers-hotkeys", "the keys that type -, _, = and +, Pause, Scroll Lock, the menu key, any character outside plain ASCII such as é or €");
    said("triggers-hotkeys", "The trigger sheet offers none of them.");
    const offered = SECTIONS.flatMap((section) => section.keys.map(([caption]) => caption));
    expect(offered.filter((caption) => ["Pause", "Scroll Lock", "Menu", "-", "="].includes(caption))).toEqual([]);
    for (const key of ["-", "_", "=", "+", "Pause", "ScrollLock", "ContextMenu", "é", "€"]) {
      expect(recordedToken({ key, code: "", keyCode: 0, ctrlKey: false, altKey: false }), key).toHaveProperty("refused");
    }
  });

  it("saves a changed trigger or mode a second later", () => {
    said("creating-macros", "Changes of the trigger and the mode are saved by themselves a second later.");
    expect(AUTO_SAVE_DELAY_MS).toBe(1000);
  });

  it("names the file an export offers", () => {
    const [file] = said("organizing-macros", 'so "My Macro #1" is saved as `My_Macro__1.json`');
    expect(exportFileName("My Macro #1")).toBe(file);
  });
});
