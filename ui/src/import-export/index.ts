// A macro leaves and enters the library as a JSON file of its own: export offers the listed macro
// as a download, import reads a file the user picks, makes a new macro of it and saves it. Both
// report to the user with toasts; failures also go to the console.
import { v4 as uuidv4 } from "uuid";

import { toast } from "../components/ui/toaster";
import { saveScript } from "../repository";
import { downloadJson } from "../lib/download";
import { errorMessage } from "../lib/errors";
import { clashRefusal, hotkeyRefusal } from "../lib/hotkeyKeys";
import { holdsLoneSurrogate } from "../lib/text";
import { readScript } from "../records";
import { useStore } from "../store";
import type { Script, TriggerMode } from "../types";

const FORMAT_PREFIX = "Invalid macro format: ";
export const INVALID_FORMAT = `${FORMAT_PREFIX}missing name or actions`;

// How long a cancelled chooser waits before giving up: a change event may still follow the signal
// that the chooser closed (the window's focus comes back before the picked file arrives).
export const CANCEL_WAIT_MS = 300;

/** The macro as the library holds it, indented by two spaces, members in the listed order. */
export function exportText(script: Script): string {
  return JSON.stringify(script, null, 2);
}

/** The name with one "_" per UTF-16 code unit that is not an ASCII letter or digit, then ".json". */
export function exportFileName(name: string): string {
  return `${name.replace(/[^A-Za-z0-9]/g, "_")}.json`;
}

/** Offers the macro as a download; reports and rethrows a failure. */
export async function exportMacro(script: Script): Promise<void> {
  try {
    const file = exportFileName(script.name);
    downloadJson(file, exportText(script));
    toast.success(`Macro "${script.name}" exported successfully`, { description: `Saved as ${file}` });
  } catch (error) {
    console.error("Failed to export macro:", error);
    toast.error("Export failed", { description: errorMessage(error) ?? "Unknown error occurred" });
    throw error;
  }
}

const has = (data: object, member: string) => Object.prototype.hasOwnProperty.call(data, member);

/** The first member of a new macro (as the refusal names it) whose text holds a lone surrogate. */
function memberWithLoneSurrogate(script: Script): string | null {
  for (const member of ["name", "description", "trigger_hotkey", "folder", "meta"] as const) {
    if (holdsLoneSurrogate(script[member])) return member;
  }
  const at = script.actions.findIndex(holdsLoneSurrogate);
  return at < 0 ? null : `action ${at + 1}`;
}

/**
 * A new macro made of an export file's text: a fresh id, the file's name and actions (each action
 * keeps a non-empty text `_id` and gets a fresh one otherwise: a number there would make the core
 * refuse the whole save), a numeric loop count or 1, one of the two other trigger modes or
 * "hold_loop", and the optional members as the file has them. Throws the parser's error for text
 * that is not JSON and INVALID_FORMAT for anything without a name and an action list. A file whose
 * members the page could not show (a name or description that is no text, an action that is no
 * object or whose data is not of its kind's type) or whose texts the core could not read (a lone
 * surrogate, left by a cut through an emoji) is refused too, with "Invalid macro format: " and what
 * is wrong.
 */
export function macroFromFile(text: string): Script {
  const data: unknown = JSON.parse(text);
  if (typeof data !== "object" || data === null) throw new Error(INVALID_FORMAT);
  const file = data as Record<string, unknown>;
  if (!file.name || !Array.isArray(file.actions)) throw new Error(INVALID_FORMAT);
  const mode = file.trigger_mode;
  const made: Record<string, unknown> = { id: uuidv4(), name: file.name };
  if (has(file, "description")) made.description = file.description;
  made.actions = file.actions;
  made.loop_count = typeof file.loop_count === "number" ? file.loop_count : 1;
  made.trigger_mode = (mode === "one_shot" || mode === "trigger_run" ? mode : "hold_loop") satisfies TriggerMode;
  for (const member of ["trigger_hotkey", "folder", "meta"]) {
    if (has(file, member)) made[member] = file[member];
  }
  const problems: string[] = [];
  const script = readScript(made, problems);
  if (!script || problems.length) throw new Error(`${FORMAT_PREFIX}${problems[0]}`);
  const unreadable = memberWithLoneSurrogate(script);
  if (unreadable) throw new Error(`${FORMAT_PREFIX}${unreadable} holds text that is not valid Unicode`);
  return script;
}

// Opens the system's file chooser for one ".json" file and yields its text, or null when the
// chooser was cancelled or gave no file. A read failure is reported here.
function chooseFileText(): Promise<string | null> {
  return new Promise((resolve) => {
    const input = document.createElement("input");
    input.type = "file";
    input.accept = ".json";
    input.hidden = true;
    let done = false;
    // Takes the input out of the page once; false when the chooser's outcome was already taken.
    const finish = () => {
      if (done) return false;
      done = true;
      window.removeEventListener("focus", onClosed);
      input.remove();
      return true;
    };
    const onClosed = () =>
      setTimeout(() => {
        if (finish()) resolve(null);
      }, CANCEL_WAIT_MS);
    input.addEventListener("change", () => {
      if (!finish()) return;
      const file = input.files?.[0];
      if (!file) return resolve(null);
      file.text().then(resolve, (error: unknown) => {
        console.error("Failed to read macro file:", error);
        toast.error("File read error", { description: "Could not read the selected file." });
        resolve(null);
      });
    });
    // The input's own cancel event where the web view has it; the window getting its focus back
    // from the chooser where it has not.
    input.addEventListener("cancel", onClosed);
    window.addEventListener("focus", onClosed);
    document.body.appendChild(input);
    input.click();
  });
}

/**
 * The new macro without a trigger the core could not watch (which would fire on its other keys
 * alone, or never) or that names the keys of the arm/disarm hotkey `toggleHotkey`, and that
 * trigger with the reason; the default trigger applies to the macro instead. Its actions are what
 * the file is for, so it is not refused whole for its trigger.
 */
export function withWatchableTrigger(
  script: Script,
  toggleHotkey: string,
): { script: Script; refused?: { trigger: string; reason: string } } {
  const { trigger_hotkey: trigger, ...rest } = script;
  if (trigger == null) return { script };
  const reason = hotkeyRefusal(trigger) ?? clashRefusal(trigger, toggleHotkey, "The Active Hotkey");
  return reason === null ? { script } : { script: rest, refused: { trigger, reason } };
}

/** Lets the user pick an export file and yields the new macro made of it, or null. */
export async function importMacro(): Promise<Script | null> {
  const text = await chooseFileText();
  if (text === null) return null;
  try {
    const { script, refused } = withWatchableTrigger(macroFromFile(text), useStore.getState().toggleHotkey);
    if (refused) {
      toast.warning(`The trigger "${refused.trigger}" of "${script.name}" cannot be used`, {
        description: `${refused.reason} The macro is imported without it and uses the default trigger.`,
      });
    }
    return script;
  } catch (error) {
    console.error("Failed to parse macro file:", error);
    toast.error("Import failed", { description: errorMessage(error) ?? "Invalid JSON format" });
    return null;
  }
}

/** Imports a macro and saves it to the library; yields the saved macro, or null. */
export async function importAndSaveMacro(): Promise<Script | null> {
  const script = await importMacro();
  if (!script) return null;
  try {
    await saveScript(script);
  } catch (error) {
    console.error("Failed to save imported macro:", error);
    toast.error("Save failed", { description: errorMessage(error) ?? "Could not save imported macro" });
    return null;
  }
  toast.success(`Macro "${script.name}" imported successfully`, {
    description: "The macro has been added to your library.",
  });
  return script;
}
