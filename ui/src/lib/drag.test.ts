import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { startPointerDrag, type PointerDrag } from "./drag";

const pointer = (type: string, pointerId: number, clientX = 0, clientY = 0) =>
  window.dispatchEvent(new PointerEvent(type, { pointerId, clientX, clientY, cancelable: true }));
const frame = () => vi.advanceTimersByTime(16);

describe("startPointerDrag", () => {
  let drag: PointerDrag | null = null;
  const calls: unknown[][] = [];
  const start = () => {
    drag = startPointerDrag(
      { pointerId: 1, clientX: 100, clientY: 100 },
      {
        onStart: (event) => calls.push(["start", event.clientX, event.clientY]),
        onMove: (event) => calls.push(["move", event.clientX, event.clientY]),
        onStep: (x, y) => calls.push(["step", x, y]),
        onEnd: (event, dragged) => calls.push(["end", event.type, dragged]),
      },
    );
  };

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["requestAnimationFrame", "cancelAnimationFrame"] });
    calls.length = 0;
  });
  afterEach(() => {
    drag?.stop();
    vi.useRealTimers();
  });

  it.each<[string, [number, number], boolean]>([
    // case, move to, passes the threshold
    ["3 px both ways", [103, 97], false],
    ["4 px to the right", [104, 100], true],
    ["4 px to the left", [96, 100], true],
    ["4 px down, 3 across", [97, 104], true],
    ["4 px up", [100, 96], true],
  ])("a move of %s", (_case, [x, y], passes) => {
    start();
    pointer("pointermove", 1, x, y);
    frame();
    pointer("pointerup", 1, x, y);
    expect(calls).toEqual(
      passes
        ? [["start", x, y], ["move", x, y], ["step", x, y], ["end", "pointerup", true]]
        : [["end", "pointerup", false]],
    );
  });

  it("follows its own pointer only, one step per frame at the latest position", () => {
    start();
    pointer("pointermove", 1, 110, 100);
    pointer("pointermove", 1, 120, 100);
    pointer("pointermove", 2, 300, 300);
    pointer("pointerup", 2);
    expect(calls.map(([name]) => name)).toEqual(["start", "move", "move"]);
    frame();
    frame();
    expect(calls.filter(([name]) => name === "step")).toEqual([["step", 120, 100]]);
    pointer("pointermove", 1, 130, 100);
    frame();
    expect(calls.at(-1)).toEqual(["step", 130, 100]);
  });

  it.each([["pointerup"], ["pointercancel"]])("on %s drops a pending step and listens no more", (type) => {
    start();
    pointer("pointermove", 1, 110, 100);
    pointer(type, 1);
    frame();
    pointer("pointermove", 1, 150, 100);
    pointer(type, 1);
    frame();
    expect(calls).toEqual([["start", 110, 100], ["move", 110, 100], ["end", type, true]]);
  });

  it("stops without an end", () => {
    start();
    pointer("pointermove", 1, 110, 100);
    drag!.stop();
    frame();
    pointer("pointerup", 1);
    expect(calls.map(([name]) => name)).toEqual(["start", "move"]);
  });
});
