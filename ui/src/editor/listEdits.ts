// What the editor does to the open macro's action list, as functions of the list: each returns the
// new list, or undefined when the edit does not apply to it (a position past its end, a button of
// the first or last row, an action no longer there), so that the store is left as it is. None
// changes the list it is given.
import type { Action } from "../types";
import { duplicateAction, normalizeEditedData } from "./actions";

type Actions = readonly Action[];

const has = (list: Actions, index: number) => Number.isInteger(index) && index >= 0 && index < list.length;

/** The action at `from` taken out and inserted at `to`; the actions between shift by one. */
export function moveActionTo(list: Actions, from: number, to: number): Action[] | undefined {
  if (!has(list, from) || !has(list, to)) return undefined;
  const next = [...list];
  const [action] = next.splice(from, 1);
  next.splice(to, 0, action);
  return next;
}

/** "Move Up": the action exchanged with the one before it. */
export const moveActionUp = (list: Actions, index: number) => moveActionTo(list, index, index - 1);

/** "Move Down": the action exchanged with the one after it. */
export const moveActionDown = (list: Actions, index: number) => moveActionTo(list, index, index + 1);

/** "Duplicate": a copy under a fresh `_id`, with data of its own, right after the action. */
export function duplicateActionAt(list: Actions, index: number): Action[] | undefined {
  if (!has(list, index)) return undefined;
  return [...list.slice(0, index + 1), duplicateAction(list[index]), ...list.slice(index + 1)];
}

/** "Remove": the list without the action. */
export function removeActionAt(list: Actions, index: number): Action[] | undefined {
  if (!has(list, index)) return undefined;
  return list.filter((_, at) => at !== index);
}

/** A palette click: `action` added at the end. */
export function appendAction(list: Actions, action: Action): Action[] {
  return [...list, action];
}

/**
 * An inline edit saved: the action with `_id` `id` keeps its `_id` and kind and takes the
 * normalised `edited` value as its data.
 */
export function saveEditedAction(list: Actions, id: string, edited: unknown): Action[] | undefined {
  const at = list.findIndex((action) => action._id === id);
  if (at < 0) return undefined;
  const action = list[at];
  const next = [...list];
  next[at] = { ...action, data: normalizeEditedData(action.type, edited, action.data) } as Action;
  return next;
}
