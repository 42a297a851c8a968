import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";

import { Sidebar, SidebarProvider, SidebarTrigger } from "./sidebar";

function frame() {
  render(
    <SidebarProvider>
      <Sidebar>
        <span>content</span>
      </Sidebar>
      <SidebarTrigger />
    </SidebarProvider>,
  );
  return () => document.querySelector("aside")!.getAttribute("data-state");
}

describe("the sidebar frame", () => {
  it("opens at start and toggles with Ctrl+B, Cmd+B, its trigger and its rail, not with a plain b", () => {
    const state = frame();
    expect(state()).toBe("expanded");
    const steps: [string, () => void, string][] = [
      ["Ctrl+B", () => fireEvent.keyDown(window, { key: "b", ctrlKey: true }), "collapsed"],
      ["Cmd+B", () => fireEvent.keyDown(window, { key: "b", metaKey: true }), "expanded"],
      ["b", () => fireEvent.keyDown(window, { key: "b" }), "expanded"],
      ["Ctrl+X", () => fireEvent.keyDown(window, { key: "x", ctrlKey: true }), "expanded"],
      ["the trigger", () => fireEvent.click(screen.getAllByRole("button", { name: "Toggle Sidebar" })[1]), "collapsed"],
      ["the rail", () => fireEvent.click(screen.getByTitle("Toggle Sidebar")), "expanded"],
    ];
    for (const [name, step, expected] of steps) {
      act(step);
      expect(state(), name).toBe(expected);
    }
  });

  it("keeps the browser from acting on Ctrl+B", () => {
    frame();
    const event = new KeyboardEvent("keydown", { key: "b", ctrlKey: true, cancelable: true });
    act(() => {
      window.dispatchEvent(event);
    });
    expect(event.defaultPrevented).toBe(true);
  });
});
