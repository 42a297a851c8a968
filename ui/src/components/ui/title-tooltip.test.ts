import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { followTitles, TITLE_TOOLTIP_DELAY_MS, type ShownTitle } from "./title-tooltip";

// Page controls: a titled group holding a titled button, a bare button and a button whose title is
// empty, beside a second titled button.
const PAGE = `
  <div id="group" title="Group">
    <button id="save" title="Save Actions"><svg id="icon"></svg></button>
    <button id="bare">bare</button>
    <button id="empty" title="">empty</button>
  </div>
  <button id="other" title="Other">other</button>`;

const byId = (id: string) => document.getElementById(id)!;
let changes: (ShownTitle | null)[];
let stop: () => void;

/** The text on show after the last change, or null. */
const label = () => changes.at(-1)?.label ?? null;
const move = (id: string, init: MouseEventInit = {}) =>
  byId(id).dispatchEvent(new MouseEvent("mousemove", { bubbles: true, ...init }));
const rest = () => vi.advanceTimersByTime(TITLE_TOOLTIP_DELAY_MS);
// Mutation records are delivered in a microtask.
const settle = () => Promise.resolve();

beforeEach(() => {
  vi.useFakeTimers();
  document.body.innerHTML = PAGE;
  changes = [];
  stop = followTitles(window, (shown) => changes.push(shown));
});
afterEach(() => {
  stop();
  vi.useRealTimers();
  document.body.innerHTML = "";
});

describe("followTitles", () => {
  it.each([
    ["a titled control", "save", "Save Actions", "save"],
    ["the inside of a titled control", "icon", "Save Actions", "save"],
    ["an untitled control in a titled group", "bare", "Group", "group"],
  ])("shows, for %s, the nearest title once the pointer has rested there", (_, under, text, owner) => {
    move(under);
    vi.advanceTimersByTime(TITLE_TOOLTIP_DELAY_MS - 1);
    expect(changes).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(changes).toEqual([{ control: byId(owner), label: text }]);
  });

  it("shows nothing for an empty title, and nothing before the delay has passed on one control", () => {
    move("empty");
    rest();
    expect(changes).toEqual([]);
    move("save");
    vi.advanceTimersByTime(TITLE_TOOLTIP_DELAY_MS / 2);
    move("other");
    vi.advanceTimersByTime(TITLE_TOOLTIP_DELAY_MS / 2);
    expect(changes).toEqual([]);
    vi.advanceTimersByTime(TITLE_TOOLTIP_DELAY_MS / 2);
    expect(label()).toBe("Other");
  });

  it.each([
    ["a press", () => byId("save").dispatchEvent(new PointerEvent("pointerdown", { bubbles: true }))],
    ["a key", () => byId("save").dispatchEvent(new KeyboardEvent("keydown", { bubbles: true, key: "Enter" }))],
    ["the wheel", () => byId("save").dispatchEvent(new WheelEvent("wheel", { bubbles: true, deltaY: 10 }))],
    ["a scroll", () => document.dispatchEvent(new Event("scroll"))],
    ["the window losing the focus", () => window.dispatchEvent(new FocusEvent("blur"))],
    ["a move with a button held", () => move("save", { buttons: 1 })],
  ])("puts the tooltip away at %s until the pointer reaches another control", (_, putAway) => {
    move("save");
    rest();
    expect(label()).toBe("Save Actions");
    putAway();
    expect(label()).toBeNull();
    move("save");
    rest();
    expect(label()).toBeNull();
    move("other");
    rest();
    expect(label()).toBe("Other");
  });

  it("shows nothing once the pointer has left the window", () => {
    move("save");
    byId("save").dispatchEvent(new MouseEvent("mouseout", { bubbles: true, relatedTarget: null }));
    rest();
    expect(changes).toEqual([]);
  });

  it("follows its control's title, and goes with the title or with the control", async () => {
    move("save");
    rest();
    byId("save").setAttribute("title", "Saved");
    await settle();
    expect(changes.at(-1)).toEqual({ control: byId("save"), label: "Saved" });
    byId("save").removeAttribute("title");
    await settle();
    expect(label()).toBeNull();

    move("other");
    rest();
    expect(label()).toBe("Other");
    byId("other").remove();
    await settle();
    expect(label()).toBeNull();
  });

  it("changes no title, in the middle of a move or after it", () => {
    const titles = () => [...document.querySelectorAll("[title]")].map((element) => element.getAttribute("title"));
    const before = titles();
    const seen: (string | null)[] = [];
    byId("save").addEventListener("mousemove", () => seen.push(byId("save").getAttribute("title")));
    for (const id of ["icon", "save", "bare", "other", "save"]) {
      move(id);
      vi.advanceTimersByTime(0);
    }
    rest();
    expect(seen).toEqual(["Save Actions", "Save Actions", "Save Actions"]);
    expect(titles()).toEqual(before);
  });

  it("calls nothing once stopped", () => {
    move("save");
    stop();
    rest();
    move("other");
    rest();
    expect(changes).toEqual([]);
  });
});
