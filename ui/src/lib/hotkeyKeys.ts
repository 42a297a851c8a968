// Which keys and mouse buttons a hotkey may hold: the one rule behind the trigger selector (its
// buttons and its recording), the settings' two hotkey fields, import and the restored state.
//
// The core watches a key of a hotkey only when its parser reads the piece and its hook reports the
// key. A piece it cannot watch is a fault whichever way it goes: left out, the hotkey fires on its
// other keys alone ("ctrl+pause" on Control); kept, it never fires. So the page writes only the
// names in hotkeyNames.json, which the core's tests check against its parser and its hook, and
// refuses anything else where it comes in. This module only answers, with the reason to show; the
// callers tell the user.
//
// A one-character piece is the key that types that character on the keyboard layout ("shift+!" is
// Shift with the 1 key), so the characters listed are those whose keys the hook reports: not "-",
// "_", "=" or "+", and nothing outside plain ASCII.
//
// A piece is read as the core reads it, not as JavaScript's own string functions would: the blanks
// trimmed are the core's (the Unicode White_Space characters, so not the byte-order mark that trim()
// also drops), a character outside plain ASCII is refused before any name is looked up (lower-cased
// by toLowerCase(), the Kelvin sign would pass for "k"), and only A to Z are folded to lower case.
// hotkeyCases.json holds texts with the verdict of this rule and of the core's, which the tests on
// both sides read.
import names from "./hotkeyNames.json";

export const MOUSE_NAMES: readonly string[] = names.mouse;
export const KEY_NAMES: readonly string[] = names.keys;
const NAMES: ReadonlySet<string> = new Set([...MOUSE_NAMES, ...KEY_NAMES]);

// The 25 characters with the Unicode White_Space property, which the core trims from each piece.
const CORE_BLANKS = "\\t\\n\\v\\f\\r \\u0085\\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000";
const LEADING_BLANKS = new RegExp(`^[${CORE_BLANKS}]+`);
const TRAILING_BLANKS = new RegExp(`[${CORE_BLANKS}]+$`);
const NOT_PLAIN_ASCII = /[^\x20-\x7e]/;

/** The text without the core's blanks at either end. */
export function trimBlanks(text: string): string {
  return text.replace(LEADING_BLANKS, "").replace(TRAILING_BLANKS, "");
}

/** The text with A to Z in lower case and every other character as it is. */
export function asciiLowerCase(text: string): string {
  return text.replace(/[A-Z]/g, (letter) => String.fromCharCode(letter.charCodeAt(0) + 0x20));
}

/** One piece of a hotkey text as the page writes it: the core's blanks trimmed, A to Z in lower case. */
export function hotkeyPiece(piece: string): string {
  return asciiLowerCase(trimBlanks(piece));
}

/** Whether `name`, exactly as given (the page writes lower case), is a name the page may write. */
export function isHotkeyName(name: string): boolean {
  return NAMES.has(name);
}

export const NO_KEY_REASON = "A hotkey needs at least one key or mouse button.";
const EMPTY_PIECE_REASON = 'A "+" must stand between two keys: the + key itself cannot be part of a hotkey.';
const MINUS_EQUALS_REASON = "Keltrin cannot watch the keys that type -, _, = and +.";
const NON_ASCII_REASON =
  "Keltrin watches only keys that type a plain ASCII character (a letter, a digit or a punctuation mark) and named keys such as F9.";
const ALT_GRAPH_REASON =
  "With AltGr or Ctrl+Alt held, only a letter, a digit or a named key can be recorded: the character such a key types depends on the keyboard layout.";

const MINUS_EQUALS = new Set(["-", "_", "=", "+"]);
// Keys the web view names but the hook never reports, by the name a user knows them by. Control
// with Pause is reported as "Cancel".
const UNWATCHED: Record<string, string> = { pause: "Pause", cancel: "Pause", scrolllock: "Scroll Lock", contextmenu: "menu" };
const KEYPAD_DIGIT = /^numpad\d$/;

/**
 * Why the core could not watch the key or button one piece of a hotkey text names, or null when it
 * can. Names of more than one character count without regard to case, as the core reads them, and a
 * letter counts in either case (the core takes it for its key); the keypad digits alone must be
 * written in lower case, as the core reads no other form of them.
 */
export function pieceRefusal(piece: string): string | null {
  const trimmed = trimBlanks(piece);
  if (trimmed === "") return EMPTY_PIECE_REASON;
  if (NOT_PLAIN_ASCII.test(trimmed)) return NON_ASCII_REASON;
  const name = asciiLowerCase(trimmed);
  if (KEYPAD_DIGIT.test(name) && name !== trimmed) return `Keltrin reads the keypad's digits only in lower case, as "${name}".`;
  if (NAMES.has(name)) return null;
  if (MINUS_EQUALS.has(name)) return MINUS_EQUALS_REASON;
  if (Object.hasOwn(UNWATCHED, name)) return `Keltrin cannot watch the ${UNWATCHED[name]} key.`;
  return `Keltrin knows no key or mouse button named "${trimmed}".`;
}

/**
 * Why the core could not watch every key and button of the hotkey `text` (pieces joined by "+"),
 * or null when it can. The empty text, no hotkey at all, is refused too: callers for which it means
 * "none" (the settings' fields) check for it first.
 */
export function hotkeyRefusal(text: string): string | null {
  if (trimBlanks(text) === "") return NO_KEY_REASON;
  for (const piece of text.split("+")) {
    const refusal = pieceRefusal(piece);
    if (refusal !== null) return refusal;
  }
  return null;
}

// The web view's key names that the trigger selector writes by another token.
const TOKENS: Record<string, string> = {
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

// The names that name the same key or button as another, each to the one it is known by here: the
// selector's tokens, and the names the selector keeps as written. Its entries for " " and "altgraph"
// are never reached here, as no piece the page takes is either.
const SAME_AS: Record<string, string> = {
  ...TOKENS,
  return: "enter",
  win: "meta",
  cmd: "meta",
  super: "meta",
  del: "delete",
  ins: "insert",
};

/**
 * The keys and buttons of a hotkey text, each once and by one name whatever the text calls it
 * ("Control+Escape" and "ctrl+esc" give the same set); empty for a text the page refuses.
 */
export function hotkeyKeySet(text: string): Set<string> {
  if (hotkeyRefusal(text) !== null) return new Set();
  return new Set(text.split("+").map((piece) => {
    const name = hotkeyPiece(piece);
    return Object.hasOwn(SAME_AS, name) ? SAME_AS[name] : name;
  }));
}

/**
 * Whether two hotkey texts name the same keys and buttons, in any order, case or spelling. A
 * character stands for its own key only: "shift+!" and "shift+1" are the same keys on a US
 * keyboard, which the page cannot know.
 */
export function sameKeys(a: string, b: string): boolean {
  const keysA = hotkeyKeySet(a);
  const keysB = hotkeyKeySet(b);
  return keysA.size > 0 && keysA.size === keysB.size && [...keysA].every((key) => keysB.has(key));
}

/**
 * Why `hotkey` cannot be used while `other` (described by `otherTitle`, as "The Active Hotkey") is
 * in force, or null when it can: a press of the same keys cannot both run the macro and arm or
 * disarm it, so a trigger and the arm/disarm hotkey never name the same keys.
 */
export function clashRefusal(hotkey: string, other: string | null | undefined, otherTitle: string): string | null {
  if (other == null || !sameKeys(hotkey, other)) return null;
  return `${otherTitle} "${other}" names the same keys: one press cannot both run the macro and arm or disarm it.`;
}

/** What a recorder reads of a key press (a KeyboardEvent has it all). */
export interface KeyPress {
  key: string;
  code?: string;
  keyCode?: number;
  ctrlKey?: boolean;
  altKey?: boolean;
}

export type PressedKey = { name: string } | { refused: string };

/** The trigger selector's token for a key name as the web view reports it ("Control" → "ctrl", "ArrowUp" → "up"). */
export function normalizeKey(name: string): string {
  const lower = asciiLowerCase(name);
  return Object.hasOwn(TOKENS, lower) ? TOKENS[lower] : lower;
}

/**
 * How a recorder writes the keys it records: "token", the trigger selector's lower-case tokens
 * ("space", "up", "f9"); "name", the settings' form, the web view's name of the key ("Space",
 * "ArrowUp", "F9") with a character in lower case.
 */
export type KeyNameForm = "token" | "name";

/**
 * The name a recorder writes for a pressed key, in its form, or why the key cannot be part of a
 * hotkey: the one reading of a key press behind both recorders.
 */
export function recordedKeyName(press: KeyPress, form: KeyNameForm): PressedKey {
  const pressed = pressedKeyName(press);
  if ("refused" in pressed) return pressed;
  const { name } = pressed;
  const written = form === "token" ? normalizeKey(name) : name === " " ? "Space" : name.length === 1 ? asciiLowerCase(name) : name;
  // A key that types a blank outside ASCII (a no-break space, which some layouts put on Space) is
  // refused for its character: trimmed as a blank first, it would be taken for an empty piece, as
  // if a "+" stood alone.
  const refusal = NOT_PLAIN_ASCII.test(written) ? NON_ASCII_REASON : pieceRefusal(written);
  return refusal === null ? { name: written } : { refused: refusal };
}

/**
 * The name a recorder gives a pressed key: the web view's name of it (KeyboardEvent.key), except
 * where that names another key to the core, or why the key is refused.
 *
 * - A keypad key that types a character is named as the core names it ("numpad5", "numpadadd"):
 *   by its character it would be the main keyboard's key, and the keypad's "+" would split the
 *   hotkey.
 * - With Control and Alt held, which is how Windows makes AltGr, a key types the character of its
 *   layout's third level ("@" from AltGr with Q on a German keyboard), which the core would look up
 *   as the key that types it without AltGr, a different key (2 on a US layout). Such a key is named
 *   by the letter or digit printed on it instead: its virtual-key code, which KeyboardEvent.keyCode
 *   carries and which the hook reports the same on every layout, for A to Z and 0 to 9. Any other
 *   key that types a character with them held is refused: what it is called depends on the layout.
 *
 * Whether the name itself can be watched is asked once it is written in a recorder's form
 * (`recordedKeyName`).
 */
export function pressedKeyName(press: KeyPress): PressedKey {
  const { key, code = "", keyCode = 0 } = press;
  if (key.length !== 1) return { name: key };
  if (code.startsWith("Numpad")) return { name: code.toLowerCase() };
  if (press.ctrlKey && press.altKey) {
    if (keyCode >= 0x41 && keyCode <= 0x5a) return { name: String.fromCharCode(keyCode + 0x20) };
    if (keyCode >= 0x30 && keyCode <= 0x39) return { name: String.fromCharCode(keyCode) };
    return { refused: ALT_GRAPH_REASON };
  }
  return { name: key };
}
