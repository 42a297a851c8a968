import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from "vitest";

import { toast } from "../components/ui/toaster";
import { LocalStorageScriptRepository } from "../repository";
import { useStore } from "../store";
import { makeMacro } from "../test/macros";
import type { Action, Script } from "../types";
import { PlaygroundNav } from "./PlaygroundNav";

// Rendering in happy-dom (the sheet with its dozens of buttons most of all) takes seconds on a busy machine.
vi.setConfig({ testTimeout: 60_000 });

const delay = (_id: string, data: number): Action => ({ _id, type: "Delay", data });
const macro = (fields: Partial<Script> = {}) => makeMacro("m-1", { name: "Test", actions: [delay("a", 1)], ...fields });
const script = () => useStore.getState().activeScript;
const change = (next: Script | ((current: Script) => Script)) => act(() => useStore.getState().setActiveScript(next));
const click = (title: string) => fireEvent.click(screen.getByTitle(title));
const field = () => screen.getByLabelText("Macro trigger") as HTMLInputElement;

let saves: MockInstance<(script: Script) => Promise<void>>;
let alerts: ReturnType<typeof vi.fn<(text?: string) => void>>;
let played: string[];

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
  localStorage.clear();
  useStore.setState({ activeScript: macro(), comboHotkey: "F9", toggleHotkey: "F10", isActive: false, isMuted: false, currentView: "playground" });
  saves = vi.spyOn(LocalStorageScriptRepository.prototype, "save");
  alerts = vi.fn<(text?: string) => void>();
  vi.stubGlobal("alert", alerts);
  played = [];
  vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(function (this: HTMLMediaElement) {
    played.push(new URL(this.src).pathname);
    return Promise.resolve();
  });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const savedScripts = () => saves.mock.calls.map(([saved]) => saved);

describe("undo and redo", () => {
  it("does nothing right after the toolbar is shown", () => {
    render(<PlaygroundNav />);
    click("Undo Action");
    click("Redo Action");
    expect(script()).toEqual(macro());
  });

  it("steps back and forth through action list changes, and Clear is one of them", () => {
    render(<PlaygroundNav />);
    change((s) => ({ ...s, actions: [...s.actions, delay("b", 2)] }));
    click("Clear Actions");
    expect(script().actions).toEqual([]);
    click("Undo Action");
    expect(script().actions).toEqual([delay("a", 1), delay("b", 2)]);
    click("Undo Action");
    click("Undo Action");
    expect(script().actions).toEqual([delay("a", 1)]);
    click("Redo Action");
    expect(script().actions).toEqual([delay("a", 1), delay("b", 2)]);
    change((s) => ({ ...s, actions: [delay("z", 9)] }));
    click("Redo Action");
    expect(script().actions).toEqual([delay("z", 9)]);
  });

  it("leaves the other fields out of the history", () => {
    render(<PlaygroundNav />);
    change((s) => ({ ...s, actions: [delay("b", 2)] }));
    change((s) => ({ ...s, name: "Renamed", trigger_mode: "one_shot" }));
    click("Undo Action");
    expect(script()).toEqual(macro({ name: "Renamed", trigger_mode: "one_shot" }));
  });

  it("starts afresh when another macro is opened", () => {
    render(<PlaygroundNav />);
    change((s) => ({ ...s, actions: [delay("b", 2)] }));
    change(macro({ id: "m-2", actions: [delay("x", 5)] }));
    click("Undo Action");
    expect(script().actions).toEqual([delay("x", 5)]);
  });
});

describe("saving", () => {
  it.each<[string, boolean, string]>([
    ["a save", true, "Saved"],
    ["a failed save", false, "Failed to save script — check console for details."],
  ])("reports %s by alert", async (_case, succeeds, text) => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    if (!succeeds) saves.mockRejectedValueOnce(new Error("disk full"));
    render(<PlaygroundNav />);
    await act(async () => click("Save Actions"));
    expect(savedScripts()).toEqual([macro()]);
    // The box opens once the page has drawn the frame after the click.
    await vi.waitFor(() => expect(alerts.mock.calls).toEqual([[text]]));
    expect(errors.mock.calls.filter(([first]) => first === "Failed to save script:")).toHaveLength(succeeds ? 0 : 1);
  });

  it("saves once, 1000 ms after the last of three mode clicks, the macro back at its first mode", async () => {
    render(<PlaygroundNav />);
    expect(screen.getByTitle("Run Loop (Hold)")).toBeTruthy();
    click("Run Loop (Hold)");
    click("Run Once (Hold)");
    await act(() => vi.advanceTimersByTimeAsync(500));
    click("Run Once (Click)");
    expect(script().trigger_mode).toBe("hold_loop");
    await act(() => vi.advanceTimersByTimeAsync(999));
    expect(saves).not.toHaveBeenCalled();
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(savedScripts()).toEqual([macro()]);
    await act(() => vi.advanceTimersByTimeAsync(5000));
    expect(saves).toHaveBeenCalledTimes(1);
  });

  it("saves the macro as it was at the change, not the later edits", async () => {
    render(<PlaygroundNav />);
    click("Run Loop (Hold)");
    change((s) => ({ ...s, actions: [] }));
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(savedScripts()).toEqual([macro({ trigger_mode: "one_shot" })]);
  });

  it("lets a manual save cancel the pending save, which would overwrite it with an older macro", async () => {
    render(<PlaygroundNav />);
    click("Run Loop (Hold)");
    change((s) => ({ ...s, actions: [...s.actions, delay("b", 2)] }));
    await act(async () => click("Save Actions"));
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(savedScripts()).toEqual([macro({ trigger_mode: "one_shot", actions: [delay("a", 1), delay("b", 2)] })]);
  });

  it("saves a pending change at once when another macro is loaded, and the loaded one a second later", async () => {
    render(<PlaygroundNav />);
    click("Run Loop (Hold)");
    await act(() => vi.advanceTimersByTimeAsync(300));
    change(macro({ id: "m-2", trigger_hotkey: "ctrl+q" }));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(savedScripts()).toEqual([macro({ trigger_mode: "one_shot" })]);
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(savedScripts()).toEqual([macro({ trigger_mode: "one_shot" }), macro({ id: "m-2", trigger_hotkey: "ctrl+q" })]);
  });

  it("schedules nothing when shown, when only actions change, and drops the pending save when it goes away", async () => {
    const view = render(<PlaygroundNav />);
    change((s) => ({ ...s, actions: [] }));
    await act(() => vi.advanceTimersByTimeAsync(1500));
    click("Run Loop (Hold)");
    view.unmount();
    await act(() => vi.advanceTimersByTimeAsync(1500));
    expect(saves).not.toHaveBeenCalled();
  });

  it("logs a failed auto-save", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    saves.mockRejectedValueOnce(new Error("locked"));
    render(<PlaygroundNav />);
    click("Run Loop (Hold)");
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(errors.mock.calls.map(([first]) => first)).toContain("Auto-save failed:");
    expect(alerts).not.toHaveBeenCalled();
  });
});

describe("the trigger field", () => {
  function confirmSelection(...buttons: string[]) {
    fireEvent.click(field());
    fireEvent.click(screen.getByRole("button", { name: "Clear" }));
    for (const name of buttons) fireEvent.click(screen.getByRole("button", { name }));
    fireEvent.click(screen.getByRole("button", { name: "Confirm" }));
  }

  it("shows the default trigger, takes a confirmed one, and resets to the default", () => {
    render(<PlaygroundNav />);
    expect([field().value, field().title]).toEqual(["F9", "Default macro trigger: F9"]);
    expect(screen.queryByTitle("Reset to default trigger")).toBeNull();
    confirmSelection("A", "Ctrl");
    expect(script().trigger_hotkey).toBe("ctrl+a");
    expect([field().value, field().title]).toEqual(["ctrl+a", "Custom macro trigger: ctrl+a"]);
    click("Reset to default trigger");
    expect(script().trigger_hotkey).toBeUndefined();
    expect([field().value, field().title]).toEqual(["F9", "Default macro trigger: F9"]);
  });

  // The local library merges a saved macro into the stored one: the reset must win over it.
  it.each<[string, () => Promise<unknown>]>([
    ["Save Actions", () => act(async () => click("Save Actions"))],
    ["the auto-save", () => act(() => vi.advanceTimersByTimeAsync(1000))],
  ])("a reset to the default trigger reaches the local library through %s", async (_name, save) => {
    const own = macro({ trigger_hotkey: "ctrl+q" });
    localStorage.setItem("keltrin.scripts", JSON.stringify([own]));
    change(own);
    render(<PlaygroundNav />);
    click("Reset to default trigger");
    await save();
    expect(saves).toHaveBeenCalledTimes(1);
    expect(JSON.parse(localStorage.getItem("keltrin.scripts")!)).toEqual([macro()]);
  });

  it("marks an empty confirmation invalid and keeps the trigger until a valid one", () => {
    change(macro({ trigger_hotkey: "f2" }));
    render(<PlaygroundNav />);
    confirmSelection();
    expect(script().trigger_hotkey).toBe("f2");
    expect([field().value, field().getAttribute("aria-invalid"), field().className.includes("border-red-500")]).toEqual(["", "true", true]);
    expect(field().placeholder).toBe("Set macro trigger");
    confirmSelection("F1");
    expect(script().trigger_hotkey).toBe("f1");
    expect(field().getAttribute("aria-invalid")).toBe("false");
  });

  it("refuses to confirm a stored trigger the core cannot watch, saying why, and keeps it", () => {
    const refused = vi.spyOn(toast, "error");
    change(macro({ trigger_hotkey: "ctrl+pause" }));
    render(<PlaygroundNav />);
    fireEvent.click(field());
    fireEvent.click(screen.getByRole("button", { name: "Confirm" }));
    expect(script().trigger_hotkey).toBe("ctrl+pause");
    expect(field().getAttribute("aria-invalid")).toBe("true");
    expect(refused).toHaveBeenCalledWith('The trigger "ctrl+pause" cannot be used', {
      id: "trigger-refused",
      description: "Keltrin cannot watch the Pause key. The macro keeps its trigger.",
    });
  });

  it.each<[string, string[], string | null]>([
    // the arm/disarm hotkey, the buttons confirmed, the trigger taken (null: refused)
    ["F10", ["F10"], null],
    ["Ctrl+Shift+x", ["Shift", "X", "Ctrl"], null],
    ["Meta+Escape", ["Esc", "Meta"], null],
    // A press of Control with F10 runs the macro; F10 alone arms and disarms.
    ["F10", ["Ctrl", "F10"], "ctrl+f10"],
    ["Ctrl+F10", ["F10"], "f10"],
  ])("with the arm/disarm hotkey %s, confirming %j takes %s", (toggleHotkey, buttons, taken) => {
    const refused = vi.spyOn(toast, "error");
    useStore.setState({ toggleHotkey });
    change(macro({ trigger_hotkey: "f2" }));
    render(<PlaygroundNav />);
    confirmSelection(...buttons);
    expect(script().trigger_hotkey).toBe(taken ?? "f2");
    expect(field().getAttribute("aria-invalid")).toBe(taken === null ? "true" : "false");
    if (taken === null) {
      expect(refused).toHaveBeenCalledWith(expect.stringMatching(/^The trigger ".+" cannot be used$/), {
        id: "trigger-refused",
        description: `The Active Hotkey "${toggleHotkey}" names the same keys: one press cannot both run the macro and arm or disarm it. The macro keeps its trigger.`,
      });
    } else {
      expect(refused).not.toHaveBeenCalled();
    }
  });

  it.each<[string, string[], string]>([
    // case, the buttons confirmed, the reason shown when the selector opens again
    ["an empty one", [], "No trigger chosen. A hotkey needs at least one key or mouse button."],
    [
      "the Active Hotkey's keys",
      ["F10"],
      'The trigger "f10" cannot be used. The Active Hotkey "F10" names the same keys: one press cannot both run the macro and arm or disarm it.',
    ],
  ])("opened again after refusing %s, the selector shows why inside and takes the toasts away", (_case, buttons, reason) => {
    const dismissed = vi.spyOn(toast, "dismiss");
    render(<PlaygroundNav />);
    confirmSelection(...buttons);
    dismissed.mockClear();
    fireEvent.click(field());
    // Every toast: the refusal's and any other, which would cover the sheet's buttons.
    expect(dismissed.mock.calls).toEqual([[]]);
    expect(screen.getByRole("alert").textContent).toBe(reason);
    // A new choice puts the reason away; a valid confirmation ends the refusal for good.
    fireEvent.click(screen.getByRole("button", { name: "F2" }));
    expect(screen.queryByRole("alert")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Confirm" }));
    fireEvent.click(field());
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it.each<[string, () => void]>([
    ["another macro opens", () => change(macro({ id: "m-2", trigger_hotkey: "f3" }))],
    ["the default trigger changes under a macro without its own", () => act(() => useStore.getState().setComboHotkey("F4"))],
  ])("drops a refusal from the field once %s", (_case, next) => {
    render(<PlaygroundNav />);
    confirmSelection("F10");
    expect([field().value, field().getAttribute("aria-invalid")]).toEqual(["f10", "true"]);
    next();
    expect(field().getAttribute("aria-invalid")).toBe("false");
    expect(field().value).toBe(script().trigger_hotkey ?? "F4");
    fireEvent.click(field());
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("follows the default trigger and an empty own trigger", () => {
    render(<PlaygroundNav />);
    act(() => useStore.getState().setComboHotkey("Ctrl+Shift+x"));
    expect(field().value).toBe("Ctrl+Shift+x");
    change((s) => ({ ...s, trigger_hotkey: "" }));
    expect([field().value, field().title]).toEqual(["", "Default macro trigger: "]);
    expect(screen.queryByTitle("Reset to default trigger")).toBeNull();
  });
});

describe("the mode and Start/Stop buttons", () => {
  it.each<[string | undefined, string, string]>([
    ["hold_loop", "Run Loop (Hold)", "one_shot"],
    [undefined, "Run Loop (Hold)", "one_shot"],
    ["one_shot", "Run Once (Hold)", "trigger_run"],
    ["trigger_run", "Run Once (Click)", "hold_loop"],
    ["burst", "Run Once (Click)", "hold_loop"],
  ])("mode %s is titled %s and a click sets %s", (mode, title, next) => {
    change(macro({ trigger_mode: mode as Script["trigger_mode"] }));
    render(<PlaygroundNav />);
    click(title);
    expect(script().trigger_mode).toBe(next);
  });

  it("arms and disarms with a sound for each change, none when shown", () => {
    useStore.setState({ isActive: true });
    render(<PlaygroundNav />);
    click("Stop Actions");
    expect(useStore.getState().isActive).toBe(false);
    click("Start Actions");
    act(() => useStore.getState().toggleIsActive());
    expect(played).toEqual(["/ui-off-sound.mp3", "/ui-on-sound.mp3", "/ui-off-sound.mp3"]);
  });

  it("plays nothing when muted, nor for changes while another view is shown", () => {
    useStore.setState({ isMuted: true });
    const view = render(<PlaygroundNav />);
    click("Start Actions");
    view.unmount();
    useStore.setState({ isMuted: false });
    act(() => useStore.getState().toggleIsActive());
    render(<PlaygroundNav />);
    expect(played).toEqual([]);
  });

  it("logs a sound that cannot play", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    vi.mocked(HTMLMediaElement.prototype.play).mockRejectedValueOnce(new Error("no device"));
    render(<PlaygroundNav />);
    await act(async () => click("Start Actions"));
    expect(errors.mock.calls.map(([first]) => first)).toEqual(["Sound play error:"]);
  });
});
