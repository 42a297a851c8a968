import { describe, expect, it } from "vitest";

import { formatCombo, isValidToken, keyTokens, mouseTokens, normalizeKey, parseValue, validateCombo } from "./combo";

describe("validateCombo", () => {
  it.each<[string, string | null]>([
    ["Ctrl + A", "ctrl+a"],
    ["ctrl+a", "ctrl+a"],
    ["", null],
    ["   ", null],
    ["+", null],
    ["ctrl++", "ctrl"],
    [" + a", "a"],
    ["f0", null],
    ["f01", null],
    ["f25", null],
    ["f1", "f1"],
    ["F24", "f24"],
    ["foo", null],
    ["ctrl+foo+x", null],
    // The core reads only one-byte characters: a key that types another is refused.
    ["é", null],
    ["ctrl+ß", null],
    ["~", "~"],
    ["😀", null],
    ["LMB+Shift", "lmb+shift"],
    ["left+right+middle", "left+right+middle"],
    ["scrolllock", "scrolllock"],
    ["pause+a", "pause+a"],
    ["shift+!", "shift+!"],
    ["Control+Escape+Return", "control+escape+return"],
    ["win+cmd+super+del+prtsc", "win+cmd+super+del+prtsc"],
    ["arrowup", null],
  ])("%j", (text, value) => {
    expect(validateCombo(text)).toEqual(value === null ? { valid: false } : { valid: true, value });
  });

  it("accepts every listed token", () => {
    expect(mouseTokens).toHaveLength(9);
    expect(keyTokens).toHaveLength(33);
    expect([...mouseTokens, ...keyTokens].filter((token) => !isValidToken(token))).toEqual([]);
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
