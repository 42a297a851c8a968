// Trigger texts as the toolbar writes them: tokens in lower case joined by "+", modifiers first
// (ctrl+shift+a, lmb, f9). The core trims every piece and matches longer names without regard to
// case, so it reads these as well as the settings view's capitalised form.
import { hotkeyPiece, hotkeyRefusal, isHotkeyName, NO_KEY_REASON, normalizeKey, trimBlanks } from "../lib/hotkeyKeys";

/** Whether a lower-cased piece of a trigger text names something the core can watch. */
export const isValidToken = isHotkeyName;

export type ComboCheck = { valid: true; value: string } | { valid: false; reason: string };

/**
 * A confirmed trigger text, normalised (each piece trimmed and lower-cased as the core reads it),
 * or invalid with the reason: when it names no key, or holds a piece the core cannot watch. An
 * empty piece (a "+" with no key on one side, as "ctrl++" is left by a recorded + key) makes it
 * invalid too: dropped, it would leave a trigger that fires on the modifiers alone.
 */
export function validateCombo(text: string): ComboCheck {
  const pieces = text.split("+").map(hotkeyPiece);
  if (pieces.every((piece) => piece === "")) return { valid: false, reason: NO_KEY_REASON };
  const value = pieces.join("+");
  const reason = hotkeyRefusal(value);
  return reason === null ? { valid: true, value } : { valid: false, reason };
}

// The selector's token for a key name lives with the rule it answers to; the toolbar offers it
// under its own name too.
export { normalizeKey };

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
    const token = normalizeKey(trimBlanks(piece));
    if (token !== "") tokens.add(token);
  }
  return tokens;
}
