import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { TITLE_TOOLTIP_DELAY_MS, TooltipProvider } from "./tooltip";

// A button whose title follows a state, as Start/Stop does, beside a plain one.
function Controls() {
  const [armed, setArmed] = useState(false);
  return (
    <div title="Outer">
      <button type="button" title={armed ? "Stop Actions" : "Start Actions"} onClick={() => setArmed((a) => !a)}>
        go
      </button>
      <button type="button" title="Other">
        other
      </button>
      <button type="button" aria-label="arm quietly" onClick={() => setArmed((a) => !a)} />
      <PlainOnceMoved />
    </div>
  );
}

// A control that drops its title the first time the pointer moves over it.
function PlainOnceMoved() {
  const [moved, setMoved] = useState(false);
  return (
    <span title={moved ? undefined : "Plain"} onMouseMove={() => setMoved(true)}>
      plain
    </span>
  );
}

const tip = () => screen.queryByRole("tooltip")?.textContent ?? null;
const rest = () => act(() => vi.advanceTimersByTime(TITLE_TOOLTIP_DELAY_MS));
const hover = (element: Element) => {
  fireEvent.mouseOver(element);
  fireEvent.mouseMove(element);
};

beforeEach(() => {
  vi.useFakeTimers();
  render(
    <TooltipProvider>
      <Controls />
    </TooltipProvider>,
  );
});
afterEach(() => {
  vi.useRealTimers();
});

describe("the title tooltip", () => {
  it("shows a control's title once the pointer has rested on it, and never takes the pointer", () => {
    const go = screen.getByText("go");
    hover(go);
    act(() => vi.advanceTimersByTime(TITLE_TOOLTIP_DELAY_MS - 1));
    expect(tip()).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(tip()).toBe("Start Actions");
    expect(screen.getByRole("tooltip").className).toMatch(/\bpointer-events-none\b/);
    hover(screen.getByText("other"));
    expect(tip()).toBeNull();
    rest();
    expect(tip()).toBe("Other");
  });

  it("goes when its control is pressed or a key is typed, and stays away until another control is reached", () => {
    const go = screen.getByText("go");
    const other = screen.getByText("other");
    for (const putAway of [() => fireEvent.pointerDown(go), () => fireEvent.keyDown(go, { key: "Enter" })]) {
      hover(go);
      rest();
      expect(tip()).toBe("Start Actions");
      putAway();
      expect(tip()).toBeNull();
      hover(go);
      rest();
      expect(tip()).toBeNull();
      hover(other);
      rest();
      expect(tip()).toBe("Other");
    }
  });

  it("follows its control's title, and goes with the control", async () => {
    hover(screen.getByText("go"));
    rest();
    fireEvent.click(screen.getByRole("button", { name: "arm quietly" }));
    await act(async () => {});
    expect(tip()).toBe("Stop Actions");
    act(() => screen.getByText("go").remove());
    await act(async () => {});
    expect(tip()).toBeNull();
  });

  it("leaves every title where it is while a move is dispatched, and puts back none the page removed", () => {
    const go = screen.getByText("go");
    const seen: (string | null)[] = [];
    go.addEventListener("mousemove", () => seen.push(go.getAttribute("title"), go.parentElement!.getAttribute("title")));
    fireEvent.mouseMove(go);
    expect(seen).toEqual(["Start Actions", "Outer"]);
    // The page takes a title away in the middle of a move; it stays away.
    const plain = screen.getByText("plain");
    fireEvent.mouseMove(plain);
    act(() => vi.advanceTimersByTime(0));
    expect(plain.hasAttribute("title")).toBe(false);
    expect(plain.parentElement!.getAttribute("title")).toBe("Outer");
  });
});
