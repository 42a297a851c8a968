// Whether opening another macro would drop work. The editor changes the open macro's actions in the
// store only; "Save Actions" puts them in the library. Opening another macro (a click in the list,
// New Macro, Import Macro) replaces the open one, so when its action list differs from what it was
// last saved or loaded with, the page first asks whether to drop the changes.
//
// What the open macro was last saved or loaded with is, in order: what this page noted itself (the
// macro as the sidebar opened it, then each save of it: "Save Actions", the auto-save and the
// details panel save the editor's copy, a rename or a move the sidebar's); else, for a macro
// restored at start, the library's copy under its id; else, for a macro the library never had,
// the default macro it started as.
import { confirmBox } from "../lib/dialogs";
import { isRecord } from "../records";
import { SCRIPT_SAVED_EVENT } from "../repository";
import { initialScript, useStore } from "../store";
import type { Action, Script } from "../types";

/** An action list a macro, by id, was saved or loaded with. */
export interface KnownActions {
  id: string;
  actions: readonly Action[];
}

// Payloads compared as values: the core lists a move's members as x, y, duration, whatever order
// the page's copy has them in (an imported file's own), and a skip point without data, where the
// page made it with null.
function sameData(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (a === undefined || a === null || b === undefined || b === null) return (a ?? null) === (b ?? null);
  if (typeof a !== "object" || typeof b !== "object" || Array.isArray(a) !== Array.isArray(b)) return false;
  const members = (value: object) => Object.entries(value).filter(([, member]) => member !== undefined);
  const ofA = members(a);
  const ofB = new Map(members(b));
  return ofA.length === ofB.size && ofA.every(([key, member]) => ofB.has(key) && sameData(member, ofB.get(key)));
}

/**
 * Whether two action lists hold the same actions in the same order: the same kinds with the same
 * data. The `_id`s are left aside: an action the user sees unchanged is no change to lose.
 */
export function sameActions(a: readonly Action[], b: readonly Action[]): boolean {
  return a.length === b.length && a.every((action, at) => action.type === b[at].type && sameData(action.data, b[at].data));
}

/**
 * Whether the open macro's actions differ from what it was last saved or loaded with: `noted`
 * when it is about this macro, else its copy in `listed`, else `fresh` (the default macro's).
 */
export function hasUnsavedActions(open: Script, noted: KnownActions | null, listed: readonly Script[], fresh: readonly Action[]): boolean {
  const known = noted?.id === open.id ? noted.actions : (listed.find((script) => script.id === open.id)?.actions ?? fresh);
  return !sameActions(open.actions, known);
}

let noted: KnownActions | null = null;
let watching = false;

function noteSave(event: Event): void {
  const saved: unknown = (event as CustomEvent<unknown>).detail;
  if (!isRecord(saved) || typeof saved.id !== "string" || !Array.isArray(saved.actions)) return;
  if (saved.id === useStore.getState().activeScript.id) noted = { id: saved.id, actions: saved.actions as Action[] };
}

/**
 * Notes, from now on for the rest of the page, every save of the open macro. Called again, it does
 * nothing more. Saves made before it are in the library's listing, which stands in for them.
 */
export function noteSavesOfOpenMacro(): void {
  if (watching) return;
  watching = true;
  window.addEventListener(SCRIPT_SAVED_EVENT, noteSave);
}

/** Notes that `script` is being opened with the actions it has. */
export function noteOpened(script: Script): void {
  noted = { id: script.id, actions: script.actions };
}

/** Forgets what was noted, as a new page load would (tests only). */
export function forgetNotedActionsForTests(): void {
  noted = null;
}

/** Whether the open macro has action changes that opening another macro would drop. */
export function openMacroHasUnsavedActions(listed: readonly Script[]): boolean {
  return hasUnsavedActions(useStore.getState().activeScript, noted, listed, initialScript.actions);
}

/** Asks, naming the open macro, whether to drop its unsaved action changes: true when the user agrees. */
export function askToDropUnsavedActions(): Promise<boolean> {
  return confirmBox(`Drop the unsaved changes to the actions of "${useStore.getState().activeScript.name}"?`);
}
