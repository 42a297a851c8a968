import { describe, expect, it } from "vitest";

import { readScript } from "./records";

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

const base = {
  id: "s",
  name: "N",
  actions: [{ _id: "a", type: "KeyPress", data: "a" }],
  loop_count: 1,
  trigger_mode: "hold_loop",
};
const key = { _id: "a", type: "KeyPress", data: "a" };
/** A member the macro read leaves out. */
const GONE = Symbol("left out");

describe("readScript", () => {
  // Each case: the members that differ from a readable macro, the members of the macro read that
  // differ from the value's (null: no macro), and the problems reported.
  it.each<[string, Record<string, unknown> | null, Record<string, unknown> | null, string[]]>([
    ["a value that is no object", null, null, ["missing name or actions"]],
    ["a name that is a number", { name: 5 }, null, ["missing name or actions"]],
    ["a name that is an object", { name: { a: 1 } }, null, ["missing name or actions"]],
    ["actions that are no list", { actions: { 0: key } }, null, ["missing name or actions"]],
    ["an id that is a number", { id: 7 }, null, ["missing id"]],
    ["a description that is an object", { description: { a: 1 } }, { description: GONE }, ["description is not a text"]],
    ["a trigger that is a number", { trigger_hotkey: 5 }, { trigger_hotkey: GONE }, ["trigger_hotkey is not a text"]],
    ["a folder that is a list", { folder: ["x"] }, { folder: GONE }, ["folder is not a text"]],
    ["a loop count that is a text", { loop_count: "3" }, { loop_count: 1 }, ["loop_count is not a number"]],
    ["a trigger mode that is null", { trigger_mode: null }, { trigger_mode: "hold_loop" }, ["trigger_mode is not a text"]],
    ["optional members of no value", { description: null, folder: null }, {}, []],
    ["any meta and members the page does not know", { meta: [{ a: null }], extra: {} }, {}, []],
    [
      "actions that are null, lists or without a kind name",
      { actions: [null, key, ["Delay", 10], { _id: "t", type: 3, data: 1 }] },
      { actions: [key] },
      ["action 1 is not an object", "action 3 is not an object", "action 4 has a kind that is not a text"],
    ],
    [
      "actions whose data is not of their kind's type",
      {
        actions: [
          { _id: "1", type: "Delay", data: "10" },
          { _id: "2", type: "Comment", data: { toString: 1 } },
          { _id: "3", type: "MouseMoveRelative", data: { x: "1", y: 0, duration: 0 } },
          { _id: "4", type: "MouseMoveAbsolute", data: { x: 1, y: 0, duration: null } },
          { _id: "5", type: "SkipPoint", data: 0 },
          { _id: "6", type: "MouseClick", data: null },
        ],
      },
      { actions: [] },
      [1, 2, 3, 4, 5, 6].map((n) => `action ${n} (${["Delay", "Comment", "MouseMoveRelative", "MouseMoveAbsolute", "SkipPoint", "MouseClick"][n - 1]}) has data of the wrong type`),
    ],
    [
      "actions the page can show, an unknown kind and a move without duration among them",
      {
        actions: [
          { _id: "1", type: "Teleport", data: { x: 1 } },
          { _id: "2", type: "constructor" },
          { _id: "3", type: "MouseMoveAbsolute", data: { x: 1.5, y: -2 } },
          { _id: "4", type: "SkipPoint" },
          { _id: "5", type: "Delay", data: 1.5 },
        ],
      },
      {},
      [],
    ],
  ])("%s", (_name, members, read, problems) => {
    const value = members === null ? null : { ...base, ...members };
    const reported: string[] = [];
    const script = readScript(value, reported);
    expect(reported).toEqual(problems);
    if (read === null) return expect(script).toBeNull();
    const expected: Record<string, unknown> = { ...value, ...read };
    for (const member of Object.keys(read)) if (expected[member] === GONE) delete expected[member];
    expect(script).toEqual(expected);
  });

  it("returns a readable macro itself, and otherwise a copy that leaves the value as it was", () => {
    expect(readScript(base)).toBe(base);
    const value = { ...base, description: 5, actions: [null, key] };
    const copy = structuredClone(value);
    expect(readScript(value)).toEqual({ ...base, actions: [key] });
    expect(value).toEqual(copy);
  });

  it("gives a fresh _id to an action without a non-empty text one, reporting nothing", () => {
    const problems: string[] = [];
    const script = readScript({ ...base, actions: [key, { type: "Delay", data: 1 }, { _id: "", type: "Delay", data: 2 }, { _id: 4, type: "Delay", data: 3 }] }, problems);
    expect(problems).toEqual([]);
    expect(script!.actions[0]).toBe(key);
    for (const action of script!.actions.slice(1)) expect(action._id).toMatch(UUID);
    expect(script!.actions.map((action) => action.data)).toEqual(["a", 1, 2, 3]);
  });
});
