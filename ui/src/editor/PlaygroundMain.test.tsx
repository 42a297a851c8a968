import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { useStore } from "../store";
import { makeMacro } from "../test/macros";
import type { Action } from "../types";
import { PlaygroundMain } from "./PlaygroundMain";

// Rendering in happy-dom (the sheet with its dozens of buttons most of all) takes seconds on a busy machine.
vi.setConfig({ testTimeout: 60_000 });

const macro = (actions: Action[], id = "m-1") => makeMacro(id, { name: "Test", actions });
const delay = (_id: string, data: number): Action => ({ _id, type: "Delay", data });
const actions = () => useStore.getState().activeScript.actions;
const open = (list: Action[]) => act(() => useStore.getState().setActiveScript(macro(list)));

function rows() {
  return screen.queryAllByRole("listitem");
}
function rowTexts() {
  return rows().map((row) => row.textContent);
}
function button(row: number, title: string) {
  return within(rows()[row]).getByTitle(title);
}

beforeEach(() => {
  localStorage.clear();
  open([delay("a", 1), delay("b", 2), delay("c", 3)]);
  render(<PlaygroundMain />);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("the action list", () => {
  it("shows the empty state with no actions, and the palette still adds", () => {
    open([]);
    expect(screen.getByText("No actions yet")).toBeTruthy();
    expect(screen.getByText("Add actions from the sidebar to start automating your tasks!")).toBeTruthy();
    expect(rows()).toHaveLength(0);
    fireEvent.click(screen.getByTitle("Mouse Offset"));
    expect(rowTexts()).toEqual(["1Offset X:0, Y:0, 10ms"]);
    expect(actions()).toEqual([{ _id: expect.any(String), type: "MouseMoveRelative", data: { x: 0, y: 0, duration: 10 } }]);
  });

  it("appends a palette action at the end and marks every row for hit-testing", () => {
    fireEvent.click(screen.getByTitle("Skip Point"));
    expect(rowTexts()).toEqual(["1Wait 1ms", "2Wait 2ms", "3Wait 3ms", "4Skip Point"]);
    expect(rows().map((row) => [row.hasAttribute("data-action-row"), row.dataset.index])).toEqual([
      [true, "0"],
      [true, "1"],
      [true, "2"],
      [true, "3"],
    ]);
    expect(rows().every((row) => row.querySelector("[data-no-drag] [title='Edit']"))).toBe(true);
  });

  it.each<[string, number, string, string[]]>([
    ["Move Up", 1, "b, a, c", ["b", "a", "c"]],
    ["Move Down", 1, "a, c, b", ["a", "c", "b"]],
    ["Remove", 0, "b, c", ["b", "c"]],
  ])("%s on row %i gives %s", (title, row, _order, ids) => {
    fireEvent.click(button(row, title));
    expect(actions().map((action) => action._id)).toEqual(ids);
  });

  it("shows kinds it does not know as such, also ones named like a member of every object", () => {
    open([
      { _id: "c", type: "constructor", data: 1 },
      { _id: "v", type: "valueOf" },
      { _id: "t", type: "Teleport", data: { x: 1 } },
    ] as unknown as Action[]);
    expect(rowTexts()).toEqual(["1Unknown Action", "2Unknown Action", "3Unknown Action"]);
  });

  it("disables Move Up on the first row and Move Down on the last", () => {
    expect([0, 1, 2].map((row) => [(button(row, "Move Up") as HTMLButtonElement).disabled, (button(row, "Move Down") as HTMLButtonElement).disabled])).toEqual([
      [true, false],
      [false, false],
      [false, true],
    ]);
  });

  it("duplicates right after the row with a fresh id, and editing the copy leaves the source alone", () => {
    open([{ _id: "m", type: "MouseMoveAbsolute", data: { x: 1, y: 2, duration: 3 } }, delay("d", 5)]);
    fireEvent.click(button(0, "Duplicate"));
    const [source, copy] = actions();
    expect(copy).toEqual({ ...source, _id: expect.not.stringMatching(/^m$/) });
    fireEvent.click(button(1, "Edit"));
    fireEvent.change(within(rows()[1]).getByLabelText("X"), { target: { value: "40" } });
    fireEvent.click(button(1, "Save"));
    expect(rowTexts()).toEqual(["1Move to X:1, Y:2, 3ms", "2Move to X:40, Y:2, 3ms", "3Wait 5ms"]);
  });
});

// Text a number field cannot read ("5-", "1e", "+"), as the browser reports it: an input event,
// the empty text as the field's value, and a bad input in its validity.
function typeUnreadable(field: HTMLElement) {
  Object.defineProperty(field, "validity", { value: { badInput: true }, configurable: true });
  fireEvent.input(field, { target: { value: "" } });
}

describe("the inline editor", () => {
  it.each<[string, Action, (row: HTMLElement) => void, unknown]>([
    ["a delay of -5", delay("d", 9), (row) => fireEvent.change(within(row).getByLabelText("Delay"), { target: { value: "-5" } }), 0],
    ["an emptied delay", delay("d", 9), (row) => fireEvent.change(within(row).getByLabelText("Delay"), { target: { value: "" } }), 0],
    ["a delay whose text is no number (5-)", delay("d", 9), (row) => typeUnreadable(within(row).getByLabelText("Delay")), 9],
    [
      "an emptied delay, then a text that is no number (+)",
      delay("d", 9),
      (row) => {
        fireEvent.change(within(row).getByLabelText("Delay"), { target: { value: "" } });
        typeUnreadable(within(row).getByLabelText("Delay"));
      },
      9,
    ],
    [
      "a move whose X is no number",
      { _id: "d", type: "MouseMoveAbsolute", data: { x: 3, y: 7, duration: 10 } },
      (row) => typeUnreadable(within(row).getByLabelText("X")),
      { x: 3, y: 7, duration: 10 },
    ],
    [
      "a move to x 1.5",
      { _id: "d", type: "MouseMoveRelative", data: { x: 0, y: 7, duration: 10 } },
      (row) => fireEvent.change(within(row).getByLabelText("X"), { target: { value: "1.5" } }),
      { x: 1.5, y: 7, duration: 10 },
    ],
    ["a button chosen", { _id: "d", type: "MouseHold", data: "Left" }, (row) => fireEvent.click(within(row).getByText("Middle")), "Middle"],
    ["a stored Left scroll saved unchosen", { _id: "d", type: "MouseScroll", data: "Left" }, () => {}, "Down"],
    ["a scroll turned Up", { _id: "d", type: "MouseScroll", data: "Down" }, (row) => fireEvent.click(within(row).getByText("Up")), "Up"],
    [
      "a key text of 40 characters",
      { _id: "d", type: "KeyPress", data: "a" },
      (row) => fireEvent.change(within(row).getByLabelText("Key"), { target: { value: "q".repeat(40) } }),
      "q".repeat(32),
    ],
    [
      "a comment",
      { _id: "d", type: "Comment", data: "x" },
      (row) => fireEvent.change(within(row).getByPlaceholderText("Add a comment..."), { target: { value: "loop" } }),
      "loop",
    ],
  ])("saves %s normalised", (_case, action, edit, saved) => {
    open([action]);
    fireEvent.click(button(0, "Edit"));
    edit(rows()[0]);
    fireEvent.click(button(0, "Save"));
    expect(actions()).toEqual([{ ...action, data: saved }]);
    expect(within(rows()[0]).queryByTitle("Save")).toBeNull();
  });

  it("shows the fields of each kind", () => {
    open([
      { _id: "m", type: "MouseMoveAbsolute", data: { x: 1, y: 2 } as never },
      { _id: "s", type: "MouseScroll", data: "Left" },
      { _id: "p", type: "SkipPoint" },
    ]);
    fireEvent.click(button(0, "Edit"));
    const ms = within(rows()[0]).getByLabelText("ms") as HTMLInputElement;
    expect([ms.value, ms.placeholder]).toEqual(["0", "0"]);
    fireEvent.click(button(1, "Edit"));
    expect(within(rows()[1]).getAllByRole("button", { pressed: false }).map((b) => b.textContent)).toEqual(["Up", "Down"]);
    fireEvent.click(button(2, "Edit"));
    expect(within(rows()[2]).getByText("No options")).toBeTruthy();
  });

  it("cancels without change, and Edit on another row drops the unsaved value", () => {
    fireEvent.click(button(0, "Edit"));
    fireEvent.change(within(rows()[0]).getByLabelText("Delay"), { target: { value: "70" } });
    fireEvent.click(button(1, "Edit"));
    expect(within(rows()[0]).queryByLabelText("Delay")).toBeNull();
    fireEvent.change(within(rows()[1]).getByLabelText("Delay"), { target: { value: "80" } });
    fireEvent.click(button(1, "Cancel"));
    expect(actions()).toEqual([delay("a", 1), delay("b", 2), delay("c", 3)]);
    fireEvent.click(button(0, "Edit"));
    expect((within(rows()[0]).getByLabelText("Delay") as HTMLInputElement).value).toBe("1");
  });

  it("follows its action when rows move, so Save lands in that action", () => {
    fireEvent.click(button(2, "Edit"));
    fireEvent.change(within(rows()[2]).getByLabelText("Delay"), { target: { value: "33" } });
    fireEvent.click(button(0, "Remove"));
    fireEvent.click(screen.getByTitle("Delay"));
    expect(within(rows()[1]).getByLabelText("Delay")).toBeTruthy();
    fireEvent.click(button(1, "Save"));
    expect(actions().map((action) => [action._id, action.data])).toEqual([
      ["b", 2],
      ["c", 33],
      [expect.any(String), 10],
    ]);
  });

  it.each<[string, () => void]>([
    ["the action is removed from outside", () => useStore.getState().setActiveScript((script) => ({ ...script, actions: [] }))],
    ["another macro is opened with the same action ids", () => useStore.getState().setActiveScript(macro([delay("a", 1)], "m-2"))],
  ])("closes when %s", (_case, change) => {
    fireEvent.click(button(0, "Edit"));
    act(change);
    expect(screen.queryByTitle("Save")).toBeNull();
    if (rows().length) expect(rowTexts()).toEqual(["1Wait 1ms"]);
  });
});

describe("dragging rows", () => {
  // happy-dom lays nothing out; the row under a point is given by its y (one row per 40 px).
  function pointAt() {
    return vi.spyOn(document, "elementFromPoint").mockImplementation((_x, y) => rows()[Math.floor(y / 40)] ?? null);
  }
  const press = (row: number, y: number, extra: object = {}) =>
    fireEvent.pointerDown(rows()[row], { button: 0, pointerId: 1, clientX: 10, clientY: y, ...extra });
  const moveTo = (y: number, pointerId = 1) => fireEvent.pointerMove(window, { pointerId, clientX: 10, clientY: y });
  const frame = () => act(() => vi.advanceTimersByTime(16));

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame"] });
  });

  it("moves the first row over the third in one step, at most one step per frame", () => {
    const hits = pointAt();
    press(0, 20);
    expect(rows()[0].className).toContain("opacity-60");
    moveTo(60);
    moveTo(100);
    expect(actions().map((action) => action._id)).toEqual(["a", "b", "c"]);
    frame();
    expect(hits).toHaveBeenCalledTimes(1);
    expect(actions().map((action) => action._id)).toEqual(["b", "c", "a"]);
    fireEvent.pointerUp(window, { pointerId: 1 });
    expect(rows().some((row) => /opacity-60|ring-2/.test(row.className))).toBe(false);
  });

  it.each<[string, () => void]>([
    ["a move under 4 px both ways", () => fireEvent.pointerMove(window, { pointerId: 1, clientX: 13, clientY: 23 })],
    ["moves of another pointer", () => moveTo(100, 2)],
  ])("ignores %s", (_case, moves) => {
    const hits = pointAt();
    press(0, 20);
    moves();
    frame();
    fireEvent.pointerUp(window, { pointerId: 1 });
    expect(hits).not.toHaveBeenCalled();
    expect(actions().map((action) => action._id)).toEqual(["a", "b", "c"]);
  });

  it.each<[string, () => void]>([
    ["on a row's buttons", () => fireEvent.pointerDown(button(0, "Move Down"), { button: 0, pointerId: 1, clientY: 20 })],
    ["with the secondary button", () => press(0, 20, { button: 2 })],
    [
      "while a row is edited",
      () => {
        fireEvent.click(button(1, "Edit"));
        press(0, 20);
      },
    ],
  ])("starts no drag %s", (_case, start) => {
    const hits = pointAt();
    start();
    moveTo(100);
    frame();
    expect(hits).not.toHaveBeenCalled();
    expect(actions().map((action) => action._id)).toEqual(["a", "b", "c"]);
  });

  it("drops a pending step when the pointer is released", () => {
    const hits = pointAt();
    press(0, 20);
    moveTo(100);
    fireEvent.pointerCancel(window, { pointerId: 1 });
    frame();
    expect(hits).not.toHaveBeenCalled();
    expect(actions().map((action) => action._id)).toEqual(["a", "b", "c"]);
  });
});

describe("a long list", () => {
  it("puts only the rows in view in the document, with the rest held as space", () => {
    open(Array.from({ length: 1000 }, (_, i) => delay(`d${i}`, i)));
    const indices = () => rows().map((row) => Number(row.dataset.index));
    const spacers = () => [...screen.getByRole("list").children].filter((child) => !child.hasAttribute("data-action-row")) as HTMLElement[];
    const rowPx = 40;
    expect(indices()[0]).toBe(0);
    expect(rows().length).toBeLessThan(100);
    expect(spacers().map((spacer) => spacer.style.height)).toEqual(["0px", `${(1000 - rows().length) * rowPx}px`]);

    const scroller = screen.getByRole("list").parentElement!;
    scroller.scrollTop = 500 * rowPx;
    fireEvent.scroll(scroller);
    expect(indices()).toContain(500);
    expect(indices()).not.toContain(0);
    const [above, below] = spacers().map((spacer) => parseFloat(spacer.style.height));
    expect(above + below + rows().length * rowPx).toBe(1000 * rowPx);
    expect(above).toBe(indices()[0] * rowPx);
  });
});
