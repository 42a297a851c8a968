import { describe, expect, it } from "vitest";

import cases from "./hotkeyCases.json";
import { clashRefusal, hotkeyRefusal, KEY_NAMES, MOUSE_NAMES, NO_KEY_REASON, pieceRefusal, pressedKeyName, recordedKeyName, sameKeys, type KeyPress } from "./hotkeyKeys";

const MINUS_EQUALS = "Keltrin cannot watch the keys that type -, _, = and +.";
const NON_ASCII = "Keltrin watches only keys that type a plain ASCII character (a letter, a digit or a punctuation mark) and named keys such as F9.";
const EMPTY_PIECE = 'A "+" must stand between two keys: the + key itself cannot be part of a hotkey.';
const ALT_GRAPH =
  "With AltGr or Ctrl+Alt held, only a letter, a digit or a named key can be recorded: the character such a key types depends on the keyboard layout.";

describe("pieceRefusal", () => {
  it.each<[string, string | null]>([
    ["ctrl", null],
    ["Ctrl", null],
    [" shift ", null],
    ["F9", null],
    ["f24", null],
    ["ArrowUp", null],
    ["numpad5", null],
    ["NumpadAdd", null],
    ["lmb", null],
    ["a", null],
    // The core takes a capital for the key of its letter.
    ["A", null],
    ["!", null],
    ["~", null],
    // The core reads a keypad digit only in lower case.
    ["Numpad5", 'Keltrin reads the keypad\'s digits only in lower case, as "numpad5".'],
    ["pause", "Keltrin cannot watch the Pause key."],
    ["Cancel", "Keltrin cannot watch the Pause key."],
    ["ScrollLock", "Keltrin cannot watch the Scroll Lock key."],
    ["contextmenu", "Keltrin cannot watch the menu key."],
    ...["-", "_", "=", "+"].map((piece): [string, string] => [piece, MINUS_EQUALS]),
    ...["é", "€", "ß", "É", "😀"].map((piece): [string, string] => [piece, NON_ASCII]),
    ["", EMPTY_PIECE],
    ["  ", EMPTY_PIECE],
    ["foo", 'Keltrin knows no key or mouse button named "foo".'],
    ["f25", 'Keltrin knows no key or mouse button named "f25".'],
    ["left click", 'Keltrin knows no key or mouse button named "left click".'],
    ["numpadequal", 'Keltrin knows no key or mouse button named "numpadequal".'],
  ])("%j", (piece, reason) => {
    expect(pieceRefusal(piece)).toBe(reason);
  });
});

describe("hotkeyRefusal", () => {
  it.each<[string, string | null]>([
    ["F9", null],
    ["Ctrl+Shift+a", null],
    [" ctrl + a ", null],
    ["shift+!", null],
    ["ctrl+numpadadd", null],
    ["numpadsubtract", null],
    ["shift++", EMPTY_PIECE],
    ["ctrl++x", EMPTY_PIECE],
    ["+", EMPTY_PIECE],
    ["ctrl+pause", "Keltrin cannot watch the Pause key."],
    ["ctrl+scrolllock", "Keltrin cannot watch the Scroll Lock key."],
    ["ctrl+é", NON_ASCII],
    ["shift+€", NON_ASCII],
    ["shift+_", MINUS_EQUALS],
    ["ctrl+=", MINUS_EQUALS],
    ["-", MINUS_EQUALS],
    ["ctrl+foo+x", 'Keltrin knows no key or mouse button named "foo".'],
    ["", NO_KEY_REASON],
    ["  ", NO_KEY_REASON],
  ])("%j", (text, reason) => {
    expect(hotkeyRefusal(text)).toBe(reason);
  });
});

describe("pressedKeyName", () => {
  const ctrlAlt = { ctrlKey: true, altKey: true };
  it.each<[string, KeyPress, string | null]>([
    // case, key press, name (null: refused for AltGr)
    ["Shift with 1 on a US keyboard", { key: "!", code: "Digit1", keyCode: 0x31 }, "!"],
    ["a named key", { key: "F9", code: "F9", keyCode: 0x78 }, "F9"],
    ["the keypad's +", { key: "+", code: "NumpadAdd", keyCode: 0x6b }, "numpadadd"],
    ["the keypad's -", { key: "-", code: "NumpadSubtract", keyCode: 0x6d }, "numpadsubtract"],
    ["the keypad's 5 with Num Lock on", { key: "5", code: "Numpad5", keyCode: 0x65 }, "numpad5"],
    ["the keypad's 1 with Num Lock off, which is End to the core", { key: "End", code: "Numpad1", keyCode: 0x23 }, "End"],
    ["the keypad's Enter", { key: "Enter", code: "NumpadEnter", keyCode: 0x0d }, "Enter"],
    ["Ctrl with the keypad's +", { key: "+", code: "NumpadAdd", keyCode: 0x6b, ctrlKey: true }, "numpadadd"],
    ["Ctrl alone with a", { key: "a", code: "KeyA", keyCode: 0x41, ctrlKey: true }, "a"],
    ["AltGr with Q on a German keyboard (@)", { key: "@", code: "KeyQ", keyCode: 0x51, ...ctrlAlt }, "q"],
    ["AltGr with E on a German keyboard (€)", { key: "€", code: "KeyE", keyCode: 0x45, ...ctrlAlt }, "e"],
    ["AltGr with 2 on a French keyboard (~)", { key: "~", code: "Digit2", keyCode: 0x32, ...ctrlAlt }, "2"],
    ["Ctrl+Alt with a on a US keyboard", { key: "a", code: "KeyA", keyCode: 0x41, ...ctrlAlt }, "a"],
    ["AltGr with ß on a German keyboard (\\)", { key: "\\", code: "Minus", keyCode: 0xdb, ...ctrlAlt }, null],
    ["Ctrl+Alt with a named key", { key: "ArrowUp", code: "ArrowUp", keyCode: 0x26, ...ctrlAlt }, "ArrowUp"],
  ])("%s", (_case, press, name) => {
    expect(pressedKeyName(press)).toEqual(name === null ? { refused: ALT_GRAPH } : { name });
  });
});

describe("recordedKeyName", () => {
  it.each<[string, KeyPress, string | null, string | null]>([
    // case, key press, the token and the settings' name (null: refused as outside ASCII)
    ["the space bar", { key: " ", code: "Space" }, "space", "Space"],
    ["a capital letter", { key: "K", code: "KeyK" }, "k", "k"],
    ["the Kelvin sign", { key: "\u212a", code: "KeyK" }, null, null],
    ["the byte-order mark", { key: "\ufeff", code: "KeyQ" }, null, null],
    // Blanks to the core: a key that types one is refused for its character, not as an empty piece.
    ["a no-break space", { key: "\u00a0", code: "Space" }, null, null],
    ["a figure space", { key: "\u2007", code: "Space" }, null, null],
    ["a narrow no-break space", { key: "\u202f", code: "Space" }, null, null],
    ["an ideographic space", { key: "\u3000", code: "Space" }, null, null],
  ])("%s", (_case, press, token, name) => {
    expect(recordedKeyName(press, "token")).toEqual(token === null ? { refused: NON_ASCII } : { name: token });
    expect(recordedKeyName(press, "name")).toEqual(name === null ? { refused: NON_ASCII } : { name });
  });
});

describe("the names the page writes", () => {
  it("are lower case, each once, and each accepted", () => {
    const all = [...MOUSE_NAMES, ...KEY_NAMES];
    expect(new Set(all).size).toBe(all.length);
    expect(all.filter((name) => name !== name.toLowerCase() || name.trim() !== name || name === "")).toEqual([]);
    expect(all.filter((name) => pieceRefusal(name) !== null)).toEqual([]);
  });

  it("leave out every key the core cannot watch", () => {
    const listed = new Set([...MOUSE_NAMES, ...KEY_NAMES]);
    for (const name of ["-", "_", "=", "+", "pause", "scrolllock", "contextmenu", "é", "€", "A"]) expect(listed.has(name), name).toBe(false);
  });
});

// The table the core's tests read too: there each text goes through the core's own reading.
describe("the hotkey texts both sides judge", () => {
  it.each(cases.texts.map((row) => [JSON.stringify(row.text), row] as const))("%s", (_text, { text, refusal }) => {
    expect(hotkeyRefusal(text)).toBe(refusal);
  });

  it("holds no text the page takes and the core would not watch", () => {
    expect(cases.texts.filter((row) => row.refusal === null && !row.watched)).toEqual([]);
  });
});

describe("sameKeys", () => {
  it.each(cases.sameKeys.map((row) => [`${row.a} / ${row.b}`, row] as const))("%s, as the core reads them", (_pair, { a, b, same }) => {
    expect(sameKeys(a, b)).toBe(same);
    expect(sameKeys(b, a)).toBe(same);
  });

  it.each<[string, string]>([
    ["", ""],
    ["ctrl+pause", "ctrl+pause"],
    ["shift++", "shift++"],
  ])("finds no keys to share in %j and %j", (a, b) => {
    expect(sameKeys(a, b)).toBe(false);
  });

  it("names the hotkey in force in the reason", () => {
    expect(clashRefusal("f10", "F10", "The Active Hotkey")).toBe(
      'The Active Hotkey "F10" names the same keys: one press cannot both run the macro and arm or disarm it.',
    );
    expect(clashRefusal("ctrl+f10", "F10", "The Active Hotkey")).toBeNull();
    expect(clashRefusal("f10", undefined, "The open macro's trigger")).toBeNull();
  });
});
