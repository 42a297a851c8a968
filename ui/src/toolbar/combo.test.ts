import { describe, expect, it } from "vitest";

import { KEY_NAMES, MOUSE_NAMES, NO_KEY_REASON } from "../lib/hotkeyKeys";
import { hotkeyFromKey } from "../settings/HotkeyInput";
import { SECTIONS } from "./ComboSelectorModal";
import { formatCombo, isValidToken, normalizeKey, parseValue, validateCombo } from "./combo";
import { recordedToken } from "./useKeyRecording";

describe("validateCombo", () => {
  it.each<[string, string | null]>([
    ["Ctrl + A", "ctrl+a"],
    ["ctrl+a", "ctrl+a"],
    ["", null],
    ["   ", null],
    ["+", null],
    // A recorded + key: dropped, the rest would fire on Control alone.
    ["ctrl++", null],
    [" + a", null],
    ["f0", null],
    ["f01", null],
    ["f25", null],
    ["f1", "f1"],
    ["F24", "f24"],
    ["foo", null],
    ["ctrl+foo+x", null],
    ["é", null],
    ["ctrl+ß", null],
    ["shift+€", null],
    ["~", "~"],
    ["😀", null],
    ["LMB+Shift", "lmb+shift"],
    ["left+right+middle", "left+right+middle"],
    // Keys the hook never reports.
    ["scrolllock", null],
    ["pause+a", null],
    ["ctrl+=", null],
    ["shift+_", null],
    ["-", null],
    ["shift+!", "shift+!"],
    ["Control+Escape+Return", "control+escape+return"],
    ["win+cmd+super+del+prtsc", "win+cmd+super+del+prtsc"],
    ["arrowup", "arrowup"],
    ["Ctrl+NumpadAdd", "ctrl+numpadadd"],
    ["numpad5", "numpad5"],
    // Read as the core reads them: no byte-order mark trimmed, no Kelvin sign taken for k.
    ["\ufeffctrl+a", null],
    ["ctrl+\u212a", null],
    ["ctrl\u00a0+\u3000a", "ctrl+a"],
  ])("%j", (text, value) => {
    const check = validateCombo(text);
    expect(check.valid ? check.value : null).toBe(value);
  });

  it("says why it refuses", () => {
    expect(validateCombo("")).toEqual({ valid: false, reason: NO_KEY_REASON });
    expect(validateCombo("ctrl+pause")).toEqual({ valid: false, reason: "Keltrin cannot watch the Pause key." });
  });
});

// Every way the page writes a hotkey asks one rule, and the core's tests check the list of names
// against its parser and its hook: what the page can write must be in the list, and everything in
// the list must be writable.
describe("the names the page writes", () => {
  const listed = new Set([...MOUSE_NAMES, ...KEY_NAMES]);

  it("hold every token the selector offers, and no other is valid", () => {
    const offered = SECTIONS.flatMap((section) => section.keys.map(([, token]) => token));
    expect(offered.filter((token) => !listed.has(token))).toEqual([]);
    expect(offered).not.toContain("scrolllock");
    expect(offered).not.toContain("pause");
    for (const name of listed) {
      expect(isValidToken(name), name).toBe(true);
      expect(validateCombo(name), name).toEqual({ valid: true, value: name });
    }
  });

  // Key presses as the web view reports them: every printable ASCII character and a few others,
  // the named keys (the unwatched ones among them), keypad keys, each alone, with Shift and with
  // Ctrl+Alt (AltGr); whatever a recorder makes of them is listed or refused.
  const characters = [...Array(95)].map((_, i) => String.fromCharCode(0x20 + i)).concat(["é", "€", "ß", "😀"]);
  const named = [
    ...Array.from({ length: 30 }, (_, i) => `F${i + 1}`),
    ..."Enter Tab Backspace Delete Insert Home End PageUp PageDown ArrowUp ArrowDown ArrowLeft ArrowRight".split(" "),
    ..."CapsLock NumLock ScrollLock Pause Cancel ContextMenu PrintScreen Clear Dead Unidentified AudioVolumeUp".split(" "),
    ..."Shift Control Alt Meta AltGraph OS".split(" "),
  ];
  const presses: Parameters<typeof hotkeyFromKey>[0][] = [];
  const modifiers = [{}, { shiftKey: true }, { ctrlKey: true, altKey: true }, { ctrlKey: true, shiftKey: true, altKey: true, metaKey: true }];
  for (const mods of modifiers) {
    const press = (key: string, code: string, keyCode: number) =>
      presses.push({ key, code, keyCode, ctrlKey: false, shiftKey: false, altKey: false, metaKey: false, ...mods });
    for (const key of characters) press(key, "", key.toUpperCase().charCodeAt(0));
    for (const key of named) press(key, key, 0);
    for (const [code, key] of Object.entries({ NumpadAdd: "+", NumpadSubtract: "-", NumpadMultiply: "*", NumpadDivide: "/", NumpadDecimal: ".", NumpadEqual: "=", Numpad0: "0", Numpad9: "9" }))
      press(key, code, 0);
  }

  it("hold every token the selector's recording makes", () => {
    const made = presses.map((press) => recordedToken(press)).flatMap((recorded) => ("token" in recorded ? [recorded.token] : []));
    expect(made.length).toBeGreaterThan(100);
    expect(made.filter((token) => !listed.has(token))).toEqual([]);
    expect(made).toEqual(expect.arrayContaining(["numpadadd", "numpad0", "q", "!", "space", "f24"]));
  });

  it("hold every piece the settings' recorder writes, lower-cased", () => {
    const pieces = presses.flatMap((press) => {
      const hotkey = hotkeyFromKey(press);
      return typeof hotkey === "string" && hotkey !== "cancel" && hotkey !== "" ? hotkey.split("+") : [];
    });
    expect(pieces.length).toBeGreaterThan(100);
    expect(pieces.filter((piece) => !listed.has(piece.toLowerCase()))).toEqual([]);
  });
});

describe("normalizeKey", () => {
  it.each<[string, string]>([
    [" ", "space"],
    ["Escape", "esc"],
    ["Control", "ctrl"],
    ["AltGraph", "alt"],
    ["ArrowUp", "up"],
    ["ArrowDown", "down"],
    ["CapsLock", "caps"],
    ["PrintScreen", "printscreen"],
    ["PrtSc", "printscreen"],
    ["LeftMouse", "lmb"],
    ["left", "lmb"],
    ["RightMouse", "rmb"],
    ["Right", "rmb"],
    ["middlemouse", "mmb"],
    ["Middle", "mmb"],
    ["Shift", "shift"],
    ["Alt", "alt"],
    ["Meta", "meta"],
    ["ArrowLeft", "arrowleft"],
    ["PageUp", "pageup"],
    ["F12", "f12"],
    ["A", "a"],
    ["!", "!"],
    ["", ""],
    ["constructor", "constructor"],
  ])("%j", (name, token) => {
    expect(normalizeKey(name)).toBe(token);
  });
});

describe("formatCombo", () => {
  it.each<[string[], string]>([
    [[], ""],
    [["a", "ctrl"], "ctrl+a"],
    [["ctrl", "a"], "ctrl+a"],
    [["shift", "ctrl", "b", "a"], "ctrl+shift+a+b"],
    [["meta", "alt", "shift", "ctrl"], "ctrl+shift+alt+meta"],
    [["lmb", "f9", "F", "1", "!"], "!+1+F+f9+lmb"],
    [["rmb"], "rmb"],
  ])("%j", (tokens, text) => {
    expect(formatCombo(new Set(tokens))).toBe(text);
  });
});

describe("parseValue", () => {
  it.each<[string, string[]]>([
    ["", []],
    ["F9", ["f9"]],
    [" Ctrl + left ", ["ctrl", "lmb"]],
    ["Ctrl+Shift+a", ["ctrl", "shift", "a"]],
    ["ctrl++", ["ctrl"]],
    ["+", []],
    [" + a", ["a"]],
    ["shift+shift", ["shift"]],
    ["Escape+ArrowUp+RightMouse", ["esc", "up", "rmb"]],
  ])("%j", (text, tokens) => {
    expect([...parseValue(text)]).toEqual(tokens);
  });

  it("round-trips a formatted selection", () => {
    const tokens = new Set(["ctrl", "shift", "a", "lmb"]);
    expect(parseValue(formatCombo(tokens))).toEqual(tokens);
  });
});
