// The editor's knowledge of the thirteen action kinds: the palette's entries and the data of a new
// action, the row text with its coloured parts, and how an inline edit becomes stored data.
import { cutText, wellFormed } from "../lib/text";
import { actionId } from "../store";
import type { Action, ActionType, MouseButton, MovePayload } from "../types";

/** Milliseconds of a new Delay. */
export const _DELAY = 10;
/** Milliseconds of a new mouse move. */
export const _DURATION = 10;

export const KEY_TEXT_MAX = 32;
export const COMMENT_TEXT_MAX = 256;

/** The palette, top to bottom: each label is its button's tooltip. */
export const actionMenu: readonly { label: string; type: ActionType }[] = [
  { label: "Delay", type: "Delay" },
  { label: "Mouse Move", type: "MouseMoveAbsolute" },
  { label: "Mouse Offset", type: "MouseMoveRelative" },
  { label: "Mouse Click", type: "MouseClick" },
  { label: "Double Click", type: "MouseDoubleClick" },
  { label: "Mouse Hold", type: "MouseHold" },
  { label: "Mouse Release", type: "MouseRelease" },
  { label: "Mouse Scroll", type: "MouseScroll" },
  { label: "Key Down", type: "KeyDown" },
  { label: "Key Up", type: "KeyUp" },
  { label: "Key Press", type: "KeyPress" },
  { label: "Comment", type: "Comment" },
  { label: "Skip Point", type: "SkipPoint" },
];

function newData(type: ActionType): unknown {
  switch (type) {
    case "Delay":
      return _DELAY;
    case "MouseMoveAbsolute":
    case "MouseMoveRelative":
      return { x: 0, y: 0, duration: _DURATION };
    case "MouseClick":
    case "MouseDoubleClick":
    case "MouseHold":
    case "MouseRelease":
      return "Left";
    case "MouseScroll":
      return "Down";
    case "KeyDown":
    case "KeyUp":
    case "KeyPress":
      return "a";
    case "Comment":
      return "New section";
    case "SkipPoint":
      return null;
  }
}

/** A new action of `type` with a fresh `_id`, as the palette appends it. */
export function makeAction(type: ActionType): Action {
  return { _id: actionId(), type, data: newData(type) } as Action;
}

/** A copy of `action` under a fresh `_id` whose data shares nothing with the source. */
export function duplicateAction(action: Action): Action {
  return { ...action, _id: actionId(), data: structuredClone(action.data) } as Action;
}

/** The colour classes of a row text's parts. */
export type TextTone = "coord" | "time" | "button" | "scroll" | "key" | "comment" | "skip";

export interface TextPart {
  text: string;
  tone?: TextTone;
}

const BUTTON_VERBS: Partial<Record<ActionType, string>> = {
  MouseClick: "Click",
  MouseDoubleClick: "DoubleClick",
  MouseHold: "Hold",
  MouseRelease: "Release",
};

/** The row text of an action, split into the parts that carry their own colour. */
export function actionText(action: { type: string; data?: unknown }): TextPart[] {
  const data = action.data as never;
  switch (action.type) {
    case "MouseMoveRelative":
    case "MouseMoveAbsolute": {
      const move = (data ?? {}) as Partial<MovePayload>;
      return [
        { text: action.type === "MouseMoveRelative" ? "Offset " : "Move to " },
        { text: `X:${move.x}`, tone: "coord" },
        { text: ", " },
        { text: `Y:${move.y}`, tone: "coord" },
        { text: ", " },
        // A move stored without a duration (an older form) runs with none, and its editor shows 0.
        { text: `${move.duration ?? 0}ms`, tone: "time" },
      ];
    }
    case "Delay":
      return [{ text: "Wait " }, { text: `${data}ms`, tone: "time" }];
    case "MouseClick":
    case "MouseDoubleClick":
    case "MouseHold":
    case "MouseRelease":
      return [{ text: `${BUTTON_VERBS[action.type]} ` }, { text: `${data}`, tone: "button" }];
    case "MouseScroll":
      return [{ text: "Scroll " }, { text: `${data}`, tone: "scroll" }];
    case "KeyDown":
    case "KeyUp":
    case "KeyPress":
      return [{ text: `${action.type} ` }, { text: `[${data}]`, tone: "key" }];
    case "Comment":
      return [{ text: `// ${data}`, tone: "comment" }];
    case "SkipPoint":
      return [{ text: "Skip Point", tone: "skip" }];
    default:
      return [{ text: "Unknown Action" }];
  }
}

const BUTTONS: readonly MouseButton[] = ["Left", "Right", "Middle"];

// A whole number of milliseconds as the core reads it: above 2^53 a number is written as a float
// ("1e+21"), which the core refuses, so saving and arming would fail without a word.
function wholeMilliseconds(value: number): number {
  return Math.min(Math.max(0, Math.floor(value)), Number.MAX_SAFE_INTEGER);
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null;
}

// A text cut to `max` UTF-16 code units the core can read: never half of a pair (an emoji at the
// cut goes whole), and a lone surrogate already in it (left by an older cut) becomes U+FFFD.
function savedText(text: string, max: number): string {
  return cutText(wellFormed(text), max);
}

/**
 * What a number field holds while its text is not a number ("5-", "1e", "+", "1e400"): the field
 * itself then reports the empty text, which would save as 0.
 */
export const UNREADABLE_NUMBER = Number.NaN;

/**
 * The data an inline edit saves. `edited` is the editor's value (number fields hold the text typed,
 * an empty one counting as 0, or UNREADABLE_NUMBER), `previous` the action's stored data; a value
 * that cannot be read keeps the stored one.
 */
export function normalizeEditedData(type: string, edited: unknown, previous: unknown): unknown {
  switch (type) {
    case "Delay": {
      const value = Number(edited);
      return Number.isFinite(value) ? wholeMilliseconds(value) : previous;
    }
    case "MouseMoveRelative":
    case "MouseMoveAbsolute": {
      const edit = isRecord(edited) ? edited : {};
      const old = isRecord(previous) ? previous : {};
      const coordinate = (name: "x" | "y") => {
        const value = Number(edit[name]);
        return Number.isFinite(value) ? value : old[name];
      };
      const duration = Number(edit.duration ?? old.duration ?? 0);
      return { x: coordinate("x"), y: coordinate("y"), duration: Number.isFinite(duration) ? wholeMilliseconds(duration) : 0 };
    }
    case "MouseClick":
    case "MouseDoubleClick":
    case "MouseHold":
    case "MouseRelease":
      return BUTTONS.includes(edited as MouseButton) ? edited : previous;
    case "MouseScroll":
      return edited === "Up" ? "Up" : "Down";
    case "KeyDown":
    case "KeyUp":
    case "KeyPress":
      return typeof edited === "string" ? savedText(edited, KEY_TEXT_MAX) : previous;
    case "Comment":
      return typeof edited === "string" ? savedText(edited, COMMENT_TEXT_MAX) : previous;
    default:
      return previous;
  }
}
