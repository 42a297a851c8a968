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
// A key event as the web view sends it: its name, and its place where the case needs one.
type KeyEvent = [type: "keyDown" | "keyUp", name: string, place?: { code?: string; keyCode?: number; ctrlKey?: boolean; altKey?: boolean }];
const key = (type: KeyEvent[0], name: string, place: KeyEvent[2] = {}) => fireEvent[type](window, { key: name, ...place });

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

  it.each<[string, KeyEvent[], string, boolean]>([
    // case, key events, selection, still recording
    [
      "Shift with the digit 1",
      [["keyDown", "Shift", { code: "ShiftLeft" }], ["keyDown", "!", { code: "Digit1" }], ["keyUp", "!", { code: "Digit1" }], ["keyUp", "Shift", { code: "ShiftLeft" }]],
      "shift+!",
      false,
    ],
    // The digit is let go after Shift, as "1": its release still ends its press.
    [
      "Shift with the digit 1, let go Shift first",
      [["keyDown", "Shift", { code: "ShiftLeft" }], ["keyDown", "!", { code: "Digit1" }], ["keyUp", "Shift", { code: "ShiftLeft" }], ["keyUp", "1", { code: "Digit1" }]],
      "shift+!",
      false,
    ],
    [
      "a key let go before another is pressed",
      [["keyDown", "Control", { code: "ControlLeft" }], ["keyDown", "a", { code: "KeyA" }], ["keyUp", "a", { code: "KeyA" }], ["keyDown", "b", { code: "KeyB" }]],
      "ctrl+b",
      true,
    ],
    ["a release of a key pressed before recording began", [["keyDown", "F2", { code: "F2" }], ["keyUp", "Shift", { code: "ShiftLeft" }]], "f2", true],
    ["Control and ArrowUp", [["keyDown", "Control"], ["keyDown", "ArrowUp"], ["keyUp", "ArrowUp"], ["keyUp", "Control"]], "ctrl+up", false],
    [
      "Control with the keypad's +, by the keypad key",
      [["keyDown", "Control"], ["keyDown", "+", { code: "NumpadAdd" }], ["keyUp", "+", { code: "NumpadAdd" }], ["keyUp", "Control"]],
      "ctrl+numpadadd",
      false,
    ],
    [
      "AltGr with Q on a German keyboard, by the letter on the key",
      [
        ["keyDown", "Control", { ctrlKey: true }],
        ["keyDown", "AltGraph", { ctrlKey: true, altKey: true }],
        ["keyDown", "@", { code: "KeyQ", keyCode: 0x51, ctrlKey: true, altKey: true }],
        ["keyUp", "@", { code: "KeyQ", keyCode: 0x51, ctrlKey: true, altKey: true }],
        ["keyUp", "AltGraph", { ctrlKey: true }],
        ["keyUp", "Control"],
      ],
      "ctrl+alt+q",
      false,
    ],
    ["Escape", [["keyDown", "Shift"], ["keyDown", "Escape"]], "None", false],
  ])("records %s", (_case, events, selection, stillRecording) => {
    render(<Host value="f9" />);
    startRecording();
    for (const [type, name, place] of events) key(type, name, place);
    if (stillRecording) {
      expect(shown()).toBe("Recording... Press keys or click mouse");
      click("Recording");
    }
    expect(shown()).toBe(selection);
    expect(toastError).not.toHaveBeenCalled();
    // The sheet stays open: Escape while recording ends recording only.
    expect(screen.getByText("Configure Macro Trigger")).toBeTruthy();
  });

  it.each<[string, KeyEvent[], string]>([
    // case, key events up to the refused one, the reason shown
    ["Shift with = (the + key)", [["keyDown", "Shift"], ["keyDown", "+"]], "Keltrin cannot watch the keys that type -, _, = and +."],
    ["Shift with - (the _ key)", [["keyDown", "Shift"], ["keyDown", "_"]], "Keltrin cannot watch the keys that type -, _, = and +."],
    ["Control with Pause", [["keyDown", "Control"], ["keyDown", "Pause"]], "Keltrin cannot watch the Pause key."],
    ["Scroll Lock", [["keyDown", "ScrollLock"]], "Keltrin cannot watch the Scroll Lock key."],
    [
      "a key that types é, with Shift held",
      [["keyDown", "Shift"], ["keyDown", "é"]],
      "Keltrin watches only keys that type a plain ASCII character (a letter, a digit or a punctuation mark) and named keys such as F9.",
    ],
    [
      "AltGr with a key that is no letter or digit",
      [["keyDown", "AltGraph", { ctrlKey: true, altKey: true }], ["keyDown", "\\", { code: "Minus", keyCode: 0xdb, ctrlKey: true, altKey: true }]],
      "With AltGr or Ctrl+Alt held, only a letter, a digit or a named key can be recorded: the character such a key types depends on the keyboard layout.",
    ],
  ])("refuses %s at once, says why in the sheet and keeps the selection from before recording", (_case, events, reason) => {
    render(<Host value="f9" />);
    startRecording();
    for (const [type, name, place] of events) key(type, name, place);
    expect(shown()).toBe("f9");
    // Inside the sheet, beside the selection: no toast over the sheet's buttons.
    expect(screen.getByRole("alert").textContent).toBe(`The key "${events.at(-1)![1]}" cannot be used in a hotkey. ${reason}`);
    expect(toastError).not.toHaveBeenCalled();
    // The keys let go afterwards change nothing, and Confirm hands on the trigger from before.
    key("keyUp", events.at(-1)![1]);
    key("keyUp", events[0][1]);
    click("Confirm");
    expect(confirmed).toEqual(["f9"]);
  });

  it.each<[string, () => void]>([
    ["recording again", () => click("Record Hotkey")],
    ["a key button", () => click("F1")],
    ["Clear", () => click("Clear")],
    ["the next opening", () => (click("Cancel"), click("reopen"))],
  ])("puts a refusal's reason away on %s", (_case, act) => {
    render(<Host value="f9" />);
    startRecording();
    key("keyDown", "Pause");
    expect(screen.getByRole("alert")).toBeTruthy();
    act();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("records mouse buttons pressed in the sheet, away from its controls", () => {
    render(<Host value="" />);
    startRecording();
    const display = screen.getByRole("status", { name: "Selected Combination" });
    fireEvent.mouseDown(display, { button: 2 });
    expect(fireEvent.contextMenu(display)).toBe(false);
    fireEvent.mouseDown(display, { button: 0 });
    fireEvent.mouseUp(display, { button: 0 });
    fireEvent.mouseUp(display, { button: 2 });
    expect(shown()).toBe("lmb+rmb");
  });

  // A click on a control: its press, its release and the click itself, as a pointer gives them.
  const clickControl = (name: string) => {
    const control = screen.getByRole("button", { name });
    fireEvent.mouseDown(control, { button: 0 });
    fireEvent.mouseUp(control, { button: 0 });
    fireEvent.click(control, { button: 0 });
  };

  it.each<[string, string, string[], string | null]>([
    // case, control clicked while recording, confirmed, selection shown afterwards (null: closed)
    ["Confirm confirms what was recorded", "Confirm", ["ctrl"], null],
    ["Cancel closes without confirming", "Cancel", [], null],
    ["the record toggle stops recording", "Recording", [], "ctrl"],
    ["a key button toggles its key", "A", [], "ctrl+a"],
    ["Clear empties the selection", "Clear", [], "None"],
  ])("ends recording on a click on a control, unrecorded: %s", (_case, control, confirmedTexts, after) => {
    render(<Host value="f9" />);
    startRecording();
    key("keyDown", "Control", { code: "ControlLeft" });
    clickControl(control);
    expect(confirmed).toEqual(confirmedTexts);
    if (after === null) {
      expect(screen.queryByText("Configure Macro Trigger")).toBeNull();
      return;
    }
    // Recording is off: a key pressed now changes nothing.
    key("keyDown", "b", { code: "KeyB" });
    expect(shown()).toBe(after);
    expect(screen.getByRole("button", { name: "Record Hotkey" })).toBeTruthy();
  });

  it("confirms the selection from before when Confirm is clicked right after Record Hotkey", () => {
    render(<Host value="f9" />);
    startRecording();
    clickControl("Confirm");
    expect(confirmed).toEqual(["f9"]);
  });
});
