import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { ComboSelectorModal } from "./ComboSelectorModal";

const toastError = vi.hoisted(() => vi.fn());
vi.mock("../components/ui/toaster", () => ({ toast: { error: toastError } }));

// Rendering in happy-dom (the sheet with its dozens of buttons most of all) takes seconds on a busy machine.
vi.setConfig({ testTimeout: 60_000 });

let confirmed: string[] = [];

function Host({ value }: { value: string }) {
  const [open, setOpen] = useState(true);
  return (
    <>
      <button onClick={() => setOpen(true)}>reopen</button>
      <ComboSelectorModal open={open} setOpen={setOpen} value={value} onConfirm={(text) => confirmed.push(text)} />
    </>
  );
}

const shown = () => screen.getByRole("status", { name: "Selected Combination" }).textContent;
const click = (name: string) => fireEvent.click(screen.getByRole("button", { name }));
const key = (type: "keyDown" | "keyUp", name: string) => fireEvent[type](window, { key: name });

function startRecording() {
  click("Record Hotkey");
  expect(shown()).toBe("Recording... Press keys or click mouse");
}

afterEach(() => {
  cleanup();
  confirmed = [];
  toastError.mockReset();
});

describe("ComboSelectorModal", () => {
  it("starts from the value passed in and shows its sections", () => {
    render(<Host value="Ctrl+Shift+a" />);
    expect(screen.getByText("Configure Macro Trigger")).toBeTruthy();
    expect(shown()).toBe("ctrl+shift+a");
    expect(screen.getAllByRole("button", { pressed: true }).map((b) => b.textContent)).toEqual(["A", "Ctrl", "Shift"]);
    expect([...document.querySelectorAll(".combo-selector-h")].map((h) => h.textContent)).toEqual([
      "Selected Combination",
      "Alphabet",
      "Numbers",
      "Modifiers",
      "Navigation",
      "Function Keys",
      "Special Keys",
      "Mouse Buttons",
    ]);
  });

  it.each<[string, string[], string]>([
    ["a then Ctrl", ["A", "Ctrl"], "ctrl+a"],
    ["Ctrl then a", ["Ctrl", "A"], "ctrl+a"],
    ["shift, ctrl, b and a", ["Shift", "Ctrl", "B", "A"], "ctrl+shift+a+b"],
    ["a chosen twice", ["A", "A"], ""],
    ["arrows and mouse buttons", ["↑", "←", "Right Click"], "arrowleft+rmb+up"],
  ])("confirms %s as the formatted text", (_case, buttons, text) => {
    render(<Host value="" />);
    expect(shown()).toBe("None");
    for (const name of buttons) click(name);
    click("Confirm");
    expect(confirmed).toEqual([text]);
    expect(screen.queryByText("Configure Macro Trigger")).toBeNull();
  });

  it("cancels, clears, and reads the value again on each opening", () => {
    render(<Host value="f9" />);
    click("Clear");
    expect(shown()).toBe("None");
    click("Cancel");
    click("reopen");
    expect(shown()).toBe("f9");
    click("F1");
    fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });
    click("reopen");
    expect(shown()).toBe("f9");
    expect(confirmed).toEqual([]);
  });

  it.each<[string, [type: "keyDown" | "keyUp", name: string][], string, boolean]>([
    // case, key events, selection, still recording
    ["Shift with the digit 1", [["keyDown", "Shift"], ["keyDown", "!"], ["keyUp", "!"], ["keyUp", "Shift"]], "shift+!", false],
    ["a release whose name changed", [["keyDown", "Shift"], ["keyDown", "!"], ["keyUp", "Shift"], ["keyUp", "1"]], "shift+!", true],
    ["Control and ArrowUp", [["keyDown", "Control"], ["keyDown", "ArrowUp"], ["keyUp", "ArrowUp"], ["keyUp", "Control"]], "ctrl+up", false],
    ["the plus key", [["keyDown", "Control"], ["keyDown", "+"], ["keyUp", "+"], ["keyUp", "Control"]], "ctrl++", false],
    ["Escape", [["keyDown", "Shift"], ["keyDown", "Escape"]], "None", false],
  ])("records %s", (_case, events, selection, stillRecording) => {
    render(<Host value="f9" />);
    startRecording();
    for (const [type, name] of events) key(type, name);
    if (stillRecording) {
      expect(shown()).toBe("Recording... Press keys or click mouse");
      click("Recording");
    }
    expect(shown()).toBe(selection);
    // The sheet stays open: Escape while recording ends recording only.
    expect(screen.getByText("Configure Macro Trigger")).toBeTruthy();
  });

  it.each<[string, [type: "keyDown" | "keyUp", name: string][], string, boolean]>([
    // case, key events, selection, still recording
    ["a key that types é, with Shift held", [["keyDown", "Shift"], ["keyDown", "é"], ["keyUp", "é"], ["keyUp", "Shift"]], "shift", false],
    ["a key that types é, alone", [["keyDown", "é"], ["keyDown", "é"], ["keyUp", "é"]], "f9", false],
    ["ß, then a", [["keyDown", "Control"], ["keyDown", "ß"], ["keyDown", "a"], ["keyUp", "a"]], "ctrl+a", true],
  ])("refuses %s at once and says why", (_case, events, selection, stillRecording) => {
    render(<Host value="f9" />);
    startRecording();
    for (const [type, name] of events) key(type, name);
    if (stillRecording) click("Recording");
    expect(shown()).toBe(selection);
    expect(toastError).toHaveBeenCalled();
    const [title, options] = toastError.mock.calls[0];
    expect(title).toMatch(/^The key "[éß]" cannot be used in a hotkey$/);
    expect(options.description).toBe(
      "Use a key that types an ASCII character (a letter a to z, a digit or a punctuation mark) or a named key such as F9.",
    );
    click("Confirm");
    expect(confirmed).toEqual([selection]);
  });

  it("records mouse buttons, and a click on Confirm is itself recorded as the left button", () => {
    render(<Host value="" />);
    startRecording();
    fireEvent.mouseDown(window, { button: 2 });
    expect(fireEvent.contextMenu(window)).toBe(false);
    fireEvent.mouseDown(window, { button: 1 });
    fireEvent.mouseUp(window, { button: 1 });
    fireEvent.mouseUp(window, { button: 2 });
    expect(shown()).toBe("mmb+rmb");
    click("Record Hotkey");
    const confirm = screen.getByRole("button", { name: "Confirm" });
    fireEvent.mouseDown(confirm, { button: 0 });
    fireEvent.mouseUp(confirm, { button: 0 });
    fireEvent.click(confirm);
    expect(confirmed).toEqual(["lmb"]);
  });
});
