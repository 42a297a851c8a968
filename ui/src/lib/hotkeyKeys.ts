// Which keys a hotkey can hold, for the two recorders (the trigger selector and the settings'
// hotkey fields). A recorded key that types a character is written as that character ("shift+!"),
// and the core takes a one-character piece as the key that types it on the keyboard layout; it can
// look up only characters of one byte, so a key that types any other character ("é", "ß") would be
// dropped from the hotkey, which then never fires or fires on its other keys alone. Such a key is
// refused when it is pressed, with a toast that says why.
import { toast } from "../components/ui/toaster";

// Printable ASCII: the characters of one byte that a key can type.
const OUTSIDE_ASCII = /[^\x20-\x7e]/;

/** Whether a key of this name, as the web view reports it, can be part of a hotkey. */
export function isUsableHotkeyKey(name: string): boolean {
  return !OUTSIDE_ASCII.test(name);
}

/** Refuses a key that cannot be part of a hotkey with a toast; true when it was refused. */
export function refuseUnusableHotkeyKey(name: string): boolean {
  if (isUsableHotkeyKey(name)) return false;
  // One toast however often the key repeats while it is held.
  toast.error(`The key "${name}" cannot be used in a hotkey`, {
    id: "hotkey-key-refused",
    description: "Use a key that types an ASCII character (a letter a to z, a digit or a punctuation mark) or a named key such as F9.",
  });
  return true;
}
