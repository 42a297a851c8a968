import { describe, expect, it } from "vitest";

import type { Action } from "../types";
import {
  appendAction,
  duplicateActionAt,
  moveActionDown,
  moveActionTo,
  moveActionUp,
  removeActionAt,
  saveEditedAction,
} from "./listEdits";

const delay = (_id: string, data = 1): Action => ({ _id, type: "Delay", data });
const list = () => [delay("a"), delay("b"), delay("c"), delay("d")];
const ids = (actions: readonly Action[] | undefined) => actions?.map((action) => action._id).join("");

describe("list edits", () => {
  it.each<[string, (actions: Action[]) => Action[] | undefined, string | undefined]>([
    // edit, ids after it (undefined: the list is left as it is)
    ["move 0 to 2", (l) => moveActionTo(l, 0, 2), "bcad"],
    ["move 3 to 0", (l) => moveActionTo(l, 3, 0), "dabc"],
    ["move 1 to 1", (l) => moveActionTo(l, 1, 1), "abcd"],
    ["move from past the end", (l) => moveActionTo(l, 4, 0), undefined],
    ["move to past the end", (l) => moveActionTo(l, 0, 4), undefined],
    ["move up the second", (l) => moveActionUp(l, 1), "bacd"],
    ["move up the first", (l) => moveActionUp(l, 0), undefined],
    ["move down the third", (l) => moveActionDown(l, 2), "abdc"],
    ["move down the last", (l) => moveActionDown(l, 3), undefined],
    ["remove the second", (l) => removeActionAt(l, 1), "acd"],
    ["remove past the end", (l) => removeActionAt(l, 4), undefined],
    ["duplicate past the end", (l) => duplicateActionAt(l, 4), undefined],
    ["append", (l) => appendAction(l, delay("e")), "abcde"],
    ["save an edit of c", (l) => saveEditedAction(l, "c", "7"), "abcd"],
    ["save an edit of an action no longer there", (l) => saveEditedAction(l, "x", "7"), undefined],
  ])("%s", (_case, edit, after) => {
    const before = list();
    const kept = structuredClone(before);
    expect(ids(edit(before))).toBe(after);
    expect(before).toEqual(kept);
  });

  it("duplicates right after the action, under a fresh id with data of its own", () => {
    const move: Action = { _id: "m", type: "MouseMoveRelative", data: { x: 1, y: 2, duration: 3 } };
    const next = duplicateActionAt([delay("a"), move, delay("b")], 1)!;
    expect(next.map((action) => action.type)).toEqual(["Delay", "MouseMoveRelative", "MouseMoveRelative", "Delay"]);
    expect(next[1]).toBe(move);
    expect(next[2]).toEqual({ ...move, _id: expect.not.stringMatching(/^m$/) });
    expect(next[2].data).not.toBe(move.data);
  });

  it("saves an edit normalised for the action's kind, keeping its id and kind", () => {
    const next = saveEditedAction([delay("a", 10), { _id: "k", type: "KeyPress", data: "a" }], "a", "12.7")!;
    expect(next).toEqual([delay("a", 12), { _id: "k", type: "KeyPress", data: "a" }]);
  });
});
