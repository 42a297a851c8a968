import { describe, expect, it } from "vitest";

import { makeMacro } from "../test/macros";
import type { Action, MovePayload, Script } from "../types";
import { hasUnsavedActions, type KnownActions } from "./unsavedActions";

const delay = (_id: string, data: number): Action => ({ _id, type: "Delay", data });
const move = (_id: string, data: MovePayload): Action => ({ _id, type: "MouseMoveAbsolute", data });
const skip = (_id: string, data?: null): Action => (data === undefined ? { _id, type: "SkipPoint" } : { _id, type: "SkipPoint", data });

const saved = [delay("a", 1), move("b", { x: 1.5, y: 2, duration: 10 }), skip("c", null)];
const open = (actions: Action[], id = "m") => makeMacro(id, { actions });
const note = (actions: Action[], id = "m"): KnownActions => ({ id, actions });
const fresh = [delay("f", 42)];

describe("hasUnsavedActions", () => {
  // Each case: the open macro's actions, what the page noted, the library's listing, and the verdict.
  it.each<[string, Action[], KnownActions | null, Script[], boolean]>([
    ["the actions it was noted with", saved, note(saved), [], false],
    ["the same actions under other _ids", [delay("x", 1), move("y", { x: 1.5, y: 2, duration: 10 }), skip("z", null)], note(saved), [], false],
    ["an action added", [...saved, delay("d", 5)], note(saved), [], true],
    ["an action removed", saved.slice(1), note(saved), [], true],
    ["a delay edited", [delay("a", 2), ...saved.slice(1)], note(saved), [], true],
    ["a move's x edited", [saved[0], move("b", { x: 1, y: 2, duration: 10 }), saved[2]], note(saved), [], true],
    ["two actions swapped", [saved[1], saved[0], saved[2]], note(saved), [], true],
    ["a key changed", [{ _id: "k", type: "KeyPress", data: "b" }], note([{ _id: "k", type: "KeyPress", data: "a" }]), [], true],
    ["a kind changed, its data not", [{ _id: "k", type: "KeyDown", data: "a" }], note([{ _id: "k", type: "KeyUp", data: "a" }]), [], true],
    ["the noted list over an older listing", [...saved, delay("d", 5)], note([...saved, delay("d", 5)]), [open(saved)], false],
    ["a note of another macro: the listing decides", saved, note([], "other"), [open(saved)], false],
    ["a restored draft the library holds otherwise", [...saved, delay("d", 5)], null, [open(saved)], true],
    ["a restored draft equal to the library's copy", saved, null, [open(saved), open([], "other")], false],
    // A copy whose move members come in another order (an imported file's), and the core's skip
    // point without data.
    ["the library's copy in another form", saved, null, [open([delay("a", 1), move("b", { duration: 10, y: 2, x: 1.5 }), skip("c")])], false],
    ["a macro the library lacks, still the default", [delay("g", 42)], null, [open(saved, "other")], false],
    ["a macro the library lacks, changed from the default", [delay("g", 42), delay("h", 1)], null, [], true],
    ["an emptied macro the library lacks", [], null, [], true],
  ])("%s", (_what, actions, noted, listed, unsaved) => {
    expect(hasUnsavedActions(open(actions), noted, listed, fresh)).toBe(unsaved);
  });
});
