import { describe, expect, it } from "vitest";

import type { Action } from "../types";
import { MAX_UNDO, UndoHistory } from "./history";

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

  it("gives back copies that share nothing with the recorded lists", () => {
    const list: Action[] = [{ _id: "m", type: "MouseMoveAbsolute", data: { x: 1, y: 2, duration: 3 } }];
    const history = new UndoHistory(list);
    history.observe([]);
    (list[0].data as { x: number }).x = 99;
    expect(history.undo([])).toEqual([{ _id: "m", type: "MouseMoveAbsolute", data: { x: 1, y: 2, duration: 3 } }]);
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
