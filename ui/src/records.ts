// Reading a macro from a value of unknown shape: the stored state, the local library, an import
// file. Whatever such a value holds, what reaches the components has the types of `Script` and
// `Action`, since one text where a component expects a list (or an object where it draws a text)
// would stop the page from drawing at every start.
import { v4 as uuidv4 } from "uuid";

import type { Action, ActionType, Script } from "./types";

/** A fresh UUID version 4 for a new action. */
export function actionId(): string {
  return uuidv4();
}

const hasId = (action: { _id?: unknown }) => typeof action._id === "string" && action._id !== "";

/** A new list in which every action keeps a non-empty text `_id` and gets a fresh one otherwise. */
export function ensureActionIds(actions: readonly Action[]): Action[] {
  return actions.map((action) => (hasId(action) ? action : ({ ...action, _id: actionId() } as Action)));
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

const isText = (value: unknown) => typeof value === "string";
const isNumber = (value: unknown) => typeof value === "number";
const isAbsent = (value: unknown) => value === undefined || value === null;

// The data each kind's payload must be. A kind the page does not know is shown as such and its
// data left alone: the core refuses it when the macro is saved or armed.
const PAYLOADS: Record<ActionType, (data: unknown) => boolean> = {
  Delay: isNumber,
  KeyDown: isText,
  KeyUp: isText,
  KeyPress: isText,
  MouseMoveRelative: isMove,
  MouseMoveAbsolute: isMove,
  MouseClick: isText,
  MouseDoubleClick: isText,
  MouseHold: isText,
  MouseRelease: isText,
  MouseScroll: isText,
  Comment: isText,
  SkipPoint: isAbsent,
};

// A move stored without a duration (an older form) runs with none.
function isMove(data: unknown): boolean {
  return isRecord(data) && isNumber(data.x) && isNumber(data.y) && (data.duration === undefined || isNumber(data.duration));
}

/** What is wrong with an action (after "action N"), or null when the page can show it. */
function actionProblem(value: unknown): string | null {
  if (!isRecord(value)) return "is not an object";
  if (!isText(value.type)) return "has a kind that is not a text";
  const payload = Object.hasOwn(PAYLOADS, value.type) ? PAYLOADS[value.type as ActionType] : undefined;
  if (payload && !payload(value.data)) return `(${value.type}) has data of the wrong type`;
  return null;
}

// The optional members and what each must be when present; one that is not keeps its default,
// which for all of them is no value.
const OPTIONAL_TEXTS = ["description", "trigger_hotkey", "folder"] as const;

/**
 * The macro `value` holds, as the page can show it, or null when it cannot be read at all (not an
 * object, or its `id`, `name` or `actions` missing or of the wrong type). Otherwise a member of the
 * wrong type keeps its default (an optional text is left out, `loop_count` is 1, `trigger_mode`
 * "hold_loop"), an action that cannot be read is left out, and an action without a non-empty text
 * `_id` gets a fresh one. Members the page does not know are kept. Each wrong type found is added
 * to `problems` as a text for the user ("description is not a text", "action 2 is not an object");
 * an id, a name or a list that cannot be read as "missing name or actions" (or "missing id"). A
 * value that needs no change is returned itself.
 */
export function readScript(value: unknown, problems: string[] = []): Script | null {
  if (!isRecord(value) || !isText(value.name) || !Array.isArray(value.actions)) {
    problems.push("missing name or actions");
    return null;
  }
  if (!isText(value.id)) {
    problems.push("missing id");
    return null;
  }
  let script: Record<string, unknown> = value;
  const change = (member: string, to: unknown) => {
    if (script === value) script = { ...value };
    if (to === undefined) delete script[member];
    else script[member] = to;
  };
  for (const member of OPTIONAL_TEXTS) {
    if (!isAbsent(value[member]) && !isText(value[member])) {
      problems.push(`${member} is not a text`);
      change(member, undefined);
    }
  }
  if (!isNumber(value.loop_count)) {
    problems.push("loop_count is not a number");
    change("loop_count", 1);
  }
  if (!isText(value.trigger_mode)) {
    problems.push("trigger_mode is not a text");
    change("trigger_mode", "hold_loop");
  }
  const actions = value.actions as unknown[];
  let listKept = true;
  actions.forEach((action, at) => {
    const problem = actionProblem(action);
    if (problem === null) {
      listKept &&= hasId(action as Action);
      return;
    }
    problems.push(`action ${at + 1} ${problem}`);
    listKept = false;
  });
  if (!listKept) change("actions", ensureActionIds(actions.filter((action) => actionProblem(action) === null) as Action[]));
  return script as unknown as Script;
}
