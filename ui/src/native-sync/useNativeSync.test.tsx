import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const toastError = vi.hoisted(() => vi.fn());
const toastWarning = vi.hoisted(() => vi.fn());
vi.mock("../components/ui/toaster", () => ({ toast: { error: toastError, warning: toastWarning } }));

import { installFakeBridge, removeFakeBridge, settle, type FakeBridge } from "../test/fakeBridge";
import { initialScript, useStore } from "../store";
import { useNativeSync } from "./useNativeSync";

const syncCalls = (bridge: FakeBridge) => bridge.calls.filter((call) => call.cmd === "set_active_macro").map((call) => call.args);

beforeEach(() => {
  localStorage.clear();
  useStore.setState({ activeScript: initialScript, comboHotkey: "F9", toggleHotkey: "F10", isActive: false, currentView: "playground", isMuted: false });
  toastError.mockReset();
  toastWarning.mockReset();
});
afterEach(removeFakeBridge);

describe("native sync", () => {
  it("sends the whole binding after the first render, disarmed with the default trigger", async () => {
    const bridge = installFakeBridge();
    renderHook(() => useNativeSync());
    await settle();
    expect(syncCalls(bridge)).toEqual([{ script: initialScript, active: false, combo: "F9", toggleHotkey: "F10" }]);
  });

  it("sends once more for every change of the flag, a hotkey or any field of the macro, and not for a render without one", async () => {
    const bridge = installFakeBridge();
    const { rerender } = renderHook(() => useNativeSync());
    rerender();
    act(() => useStore.getState().setActiveScript((script) => ({ ...script, description: "edited" })));
    act(() => useStore.getState().setToggleHotkey("F11"));
    act(() => useStore.getState().setComboHotkey("F2"));
    act(() => useStore.getState().toggleIsActive());
    act(() => useStore.getState().setCurrentView("settings"));
    await settle();
    expect(syncCalls(bridge).map(({ script, active, combo, toggleHotkey }) => [(script as { description: string }).description, active, combo, toggleHotkey])).toEqual([
      ["", false, "F9", "F10"],
      ["edited", false, "F9", "F10"],
      ["edited", false, "F9", "F11"],
      ["edited", false, "F2", "F11"],
      ["edited", true, "F2", "F11"],
    ]);
  });

  it.each([
    ["an own trigger", "Ctrl+F5", "Ctrl+F5"],
    ["an empty own trigger, sent as it is", "", ""],
    ["no own trigger (null)", null, "F9"],
    ["no own trigger (absent)", undefined, "F9"],
  ])("with %s the combination is %j", async (_name, trigger, combo) => {
    useStore.setState({ activeScript: { ...initialScript, trigger_hotkey: trigger } });
    const bridge = installFakeBridge();
    renderHook(() => useNativeSync());
    await settle();
    expect(syncCalls(bridge).map((call) => call.combo)).toEqual([combo]);
  });

  it("arms the core at once when the page starts armed", async () => {
    useStore.setState({ isActive: true });
    const bridge = installFakeBridge();
    renderHook(() => useNativeSync());
    await settle();
    expect(syncCalls(bridge).map((call) => call.active)).toEqual([true]);
  });

  it("arms a macro whose stored trigger cannot fire as it is, and tells the user why, once while it stays armed", async () => {
    useStore.setState({ activeScript: { ...initialScript, trigger_hotkey: "ctrl+pause" } });
    const bridge = installFakeBridge();
    renderHook(() => useNativeSync());
    expect(toastWarning).not.toHaveBeenCalled();
    act(() => useStore.getState().toggleIsActive());
    act(() => useStore.getState().setActiveScript((script) => ({ ...script, description: "edited" })));
    await settle();
    expect(syncCalls(bridge).map((call) => [call.active, call.combo])).toEqual([
      [false, "ctrl+pause"],
      [true, "ctrl+pause"],
      [true, "ctrl+pause"],
    ]);
    expect(toastWarning.mock.calls).toEqual([
      ['The armed macro\'s trigger "ctrl+pause" will not fire', expect.objectContaining({ description: "Keltrin cannot watch the Pause key. Choose another trigger in the toolbar." })],
    ]);
    // Disarmed and armed again, or armed with another trigger that cannot fire: told again.
    act(() => useStore.getState().toggleIsActive());
    act(() => useStore.getState().toggleIsActive());
    act(() => useStore.getState().setActiveScript((script) => ({ ...script, trigger_hotkey: "" })));
    act(() => useStore.getState().setActiveScript((script) => ({ ...script, trigger_hotkey: "F2" })));
    expect(toastWarning.mock.calls.map(([title]) => title)).toEqual([
      'The armed macro\'s trigger "ctrl+pause" will not fire',
      'The armed macro\'s trigger "ctrl+pause" will not fire',
      "The armed macro has no trigger",
    ]);
  });

  it.each([
    ["an own trigger in another case", { activeScript: { ...initialScript, trigger_hotkey: "f10" } }, "f10", "F10"],
    ["an own trigger in another order and spelling", { activeScript: { ...initialScript, trigger_hotkey: "G+Control" }, toggleHotkey: "Ctrl+g" }, "G+Control", "Ctrl+g"],
    ["the default trigger", { comboHotkey: "F10 " }, "F10 ", "F10"],
  ])("arms a macro whose trigger names the Active Hotkey's keys (%s) as it is, and tells the user why", async (_case, state, combo, toggle) => {
    useStore.setState({ ...state, isActive: true });
    const bridge = installFakeBridge();
    renderHook(() => useNativeSync());
    await settle();
    expect(syncCalls(bridge).map((call) => [call.active, call.combo, call.toggleHotkey])).toEqual([[true, combo, toggle]]);
    expect(toastWarning.mock.calls).toEqual([
      [
        `The armed macro's trigger "${combo}" will not fire`,
        expect.objectContaining({
          description: `The Active Hotkey "${toggle}" names the same keys: one press cannot both run the macro and arm or disarm it. Choose another trigger in the toolbar.`,
        }),
      ],
    ]);
  });

  it("disarms the core and tells the user when the core refuses the newest binding", async () => {
    const refusal = "invalid type: floating point `1.5`, expected u64";
    const bridge = installFakeBridge((cmd, args) => {
      if (cmd === "set_active_macro" && (args.script as { name: string }).name === "Imported") throw refusal;
      return null;
    });
    renderHook(() => useNativeSync());
    act(() => useStore.getState().toggleIsActive());
    act(() => useStore.getState().setActiveScript({ ...initialScript, name: "Imported" }));
    await settle();
    const calls = syncCalls(bridge);
    expect(calls.map((call) => [(call.script as { name: string }).name, call.active])).toEqual([
      ["New Macro", false],
      ["New Macro", true],
      ["Imported", true],
      ["", false],
    ]);
    expect(calls[3]).toEqual({ script: { id: "", name: "", actions: [], loop_count: 1, trigger_mode: "hold_loop" }, active: false, combo: "F9", toggleHotkey: "F10" });
    expect(toastError).toHaveBeenCalledTimes(1);
    expect(toastError.mock.calls[0][1]).toEqual({ description: refusal });
  });

  it("leaves a refused binding alone when a newer one is already on its way", async () => {
    let refuse!: (reason: string) => void;
    const bridge = installFakeBridge((cmd, args) => {
      if (cmd === "set_active_macro" && (args.script as { name: string }).name === "Refused") {
        return new Promise((_resolve, reject) => (refuse = reject));
      }
      return null;
    });
    renderHook(() => useNativeSync());
    act(() => useStore.getState().setActiveScript({ ...initialScript, name: "Refused" }));
    act(() => useStore.getState().setActiveScript({ ...initialScript, name: "Newer" }));
    await settle();
    refuse("refused");
    await settle();
    expect(syncCalls(bridge).map((call) => (call.script as { name: string }).name)).toEqual(["New Macro", "Refused", "Newer"]);
    expect(toastError).not.toHaveBeenCalled();
  });

  it("sends nothing and shows nothing outside the shell", async () => {
    removeFakeBridge();
    renderHook(() => useNativeSync());
    act(() => useStore.getState().toggleIsActive());
    await settle();
    expect(toastError).not.toHaveBeenCalled();
  });
});
