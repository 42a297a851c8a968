import { describe, expect, it } from "vitest";

import type { Action } from "../types";
import { MAX_UNDO, sameActionsText, UndoHistory } from "./history";

const delay = (_id: string, data: number): Action => ({ _id, type: "Delay", data });
const delays = (...ms: number[]): Action[] => ms.map((data, i) => ({ _id: `d${i}`, type: "Delay", data }));

describe("UndoHistory", () => {
  it("does nothing on undo or redo right after it starts", () => {
    const history = new UndoHistory(delays(1));
    expect(history.undo(delays(1))).toBeUndefined();
    expect(history.redo(delays(1))).toBeUndefined();
  });

  it("records a step only when the list's text changes", () => {
    const history = new UndoHistory(delays(1));
    history.observe(delays(1));
    expect(history.undoDepth).toBe(0);
    history.observe(delays(1, 2));
    expect(history.undoDepth).toBe(1);
    expect(history.undo(delays(1, 2))).toEqual(delays(1));
  });

  it("keeps the newest 100 of 101 changes", () => {
    let current = delays(0);
    const history = new UndoHistory(current);
    for (let n = 1; n <= 101; n++) {
      current = delays(n);
      history.observe(current);
    }
    expect(history.undoDepth).toBe(MAX_UNDO);
    const undone: number[] = [];
    for (let next = history.undo(current); next; next = history.undo(current)) {
      current = next;
      history.observe(current);
      undone.push((current[0] as { data: number }).data);
    }
    // The first change (0 → 1) is gone: undo ends at 1.
    expect(undone[0]).toBe(100);
    expect(undone.at(-1)).toBe(1);
    expect(undone).toHaveLength(100);
  });

  it("undoes and redoes in turn, and a new change empties the redo stack", () => {
    const history = new UndoHistory(delays(1));
    history.observe(delays(1, 2));
    history.observe(delays(1, 2, 3));
    const back = history.undo(delays(1, 2, 3))!;
    history.observe(back);
    expect(back).toEqual(delays(1, 2));
    expect(history.undoDepth).toBe(1);
    expect(history.redoDepth).toBe(1);
    const forward = history.redo(back)!;
    history.observe(forward);
    expect(forward).toEqual(delays(1, 2, 3));
    expect(history.undo(forward)).toEqual(delays(1, 2));
    history.observe(delays(1, 2));
    history.observe(delays(7));
    expect(history.redoDepth).toBe(0);
    expect(history.redo(delays(7))).toBeUndefined();
  });

  it("compares lists by their JSON text, not by identity", () => {
    const move = (x: number): Action => ({ _id: "m", type: "MouseMoveAbsolute", data: { x, y: 2, duration: 3 } });
    const history = new UndoHistory([move(1), delay("d", 5)]);
    history.observe([move(1), delay("d", 5)]);
    expect(history.undoDepth).toBe(0);
    history.observe([move(1), delay("d", 6)]);
    history.observe([move(7), delay("d", 6)]);
    expect(history.undoDepth).toBe(2);
    expect(history.undo([move(7), delay("d", 6)])).toEqual([move(1), delay("d", 6)]);
  });

  it.each<[string, unknown[], unknown[], boolean]>([
    ["equal lists of new objects", [{ a: 1 }], [{ a: 1 }], true],
    ["members in another order", [{ a: 1, b: 2 }], [{ b: 2, a: 1 }], false],
    ["an undefined member and an absent one", [{ a: 1, b: undefined }], [{ a: 1 }], true],
    ["a hole and null", [undefined], [null], true],
    ["another length", [{ a: 1 }], [{ a: 1 }, { a: 1 }], false],
    ["a changed payload", [{ a: [1] }], [{ a: [2] }], false],
  ])("sees %s as the whole texts do", (_case, a, b, same) => {
    expect(JSON.stringify(a) === JSON.stringify(b)).toBe(same);
    expect(sameActionsText(a as Action[], b as Action[])).toBe(same);
  });

  it("starts afresh on reset", () => {
    const history = new UndoHistory(delays(1));
    history.observe(delays(2));
    history.reset(delays(5));
    expect(history.undo(delays(5))).toBeUndefined();
    history.observe(delays(6));
    expect(history.undo(delays(6))).toEqual(delays(5));
  });
});
