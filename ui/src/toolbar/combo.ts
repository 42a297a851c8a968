// Trigger texts as the toolbar writes them: tokens in lower case joined by "+", modifiers first
// (ctrl+shift+a, lmb, f9). The core trims every piece and matches longer names without regard to
// case, so it reads these as well as the settings view's capitalised form.
import { isUsableHotkeyKey } from "../lib/hotkeyKeys";

export const mouseTokens: readonly string[] = [
  "leftmouse",
  "rightmouse",
  "middlemouse",
  "left",
  "right",
  "middle",
  "lmb",
  "rmb",
  "mmb",
];

// "scrolllock" and "pause" are kept although the core's key names do not know them: a trigger
// holding them fires on its other pieces alone, or never (the user guide says so).
export const keyTokens: readonly string[] = [
  "enter",
  "return",
  "space",
  "tab",
  "shift",
  "ctrl",
  "control",
  "alt",
  "meta",
  "win",
  "cmd",
  "super",
  "esc",
  "escape",
  "caps",
  "capslock",
  "backspace",
  "delete",
  "del",
  "home",
  "end",
  "pageup",
  "pagedown",
  "up",
  "down",
  "arrowleft",
  "arrowright",
  "insert",
  "printscreen",
  "prtsc",
  "scrolllock",
  "pause",
  "numlock",
];

const FUNCTION_KEY = /^f([1-9]|1[0-9]|2[0-4])$/;

/** Whether a lower-cased piece of a trigger text names something the trigger can hold. */
export function isValidToken(token: string): boolean {
  return (
    mouseTokens.includes(token) ||
    keyTokens.includes(token) ||
    FUNCTION_KEY.test(token) ||
    (token.length === 1 && isUsableHotkeyKey(token))
  );
}

export type ComboCheck = { valid: true; value: string } | { valid: false };

/** A confirmed trigger text, normalised, or invalid when it is empty or holds an unknown piece. */
export function validateCombo(text: string): ComboCheck {
  const pieces = text
    .split("+")
    .map((piece) => piece.trim().toLowerCase())
    .filter((piece) => piece !== "");
  if (pieces.length === 0 || !pieces.every(isValidToken)) return { valid: false };
  return { valid: true, value: pieces.join("+") };
}

const KEY_NAMES: Record<string, string> = {
  " ": "space",
  escape: "esc",
  control: "ctrl",
  altgraph: "alt",
  arrowup: "up",
  arrowdown: "down",
  capslock: "caps",
  printscreen: "printscreen",
  prtsc: "printscreen",
  leftmouse: "lmb",
  left: "lmb",
  rightmouse: "rmb",
  right: "rmb",
  middlemouse: "mmb",
  middle: "mmb",
};

/** The token of a key name as the web view reports it ("Control" → "ctrl", "ArrowUp" → "up"). */
export function normalizeKey(name: string): string {
  const lower = name.toLowerCase();
  return Object.hasOwn(KEY_NAMES, lower) ? KEY_NAMES[lower] : lower;
}

const MODIFIERS = ["ctrl", "shift", "alt", "meta"];

/** The trigger text of a set of tokens: modifiers in their fixed order, then the rest by code unit. */
export function formatCombo(tokens: ReadonlySet<string>): string {
  const modifiers = MODIFIERS.filter((token) => tokens.has(token));
  const others = [...tokens].filter((token) => !MODIFIERS.includes(token)).sort();
  return [...modifiers, ...others].join("+");
}

/** The tokens of a trigger text, as the selector's working selection. */
export function parseValue(text: string): Set<string> {
  const tokens = new Set<string>();
  if (text === "") return tokens;
  for (const piece of text.split("+")) {
    const token = normalizeKey(piece.trim());
    if (token !== "") tokens.add(token);
  }
  return tokens;
}
