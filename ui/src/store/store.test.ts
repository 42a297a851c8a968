import { beforeEach, describe, expect, it, vi } from "vitest";

import { createAppStore, ensureActionIds, initialScript, STORE_KEY } from ".";
import { DEFAULTS, restore, state, stored } from "../test/store";
import type { Action } from "../types";

describe("restoring the store", () => {
  it.each([
    ["nothing stored", null, {}],
    ["unreadable text", "{bad", {}],
    ["another version", JSON.stringify({ state: { isMuted: true }, version: 1 }), {}],
    ["a version that is no number", JSON.stringify({ state: { isMuted: true }, version: "0" }), {}],
    ["no version", JSON.stringify({ state: { isMuted: true } }), {}],
    ["a state that is no object", JSON.stringify({ state: 5, version: 0 }), {}],
    ["JSON that is no object", "[1,2]", {}],
    [
      "a state lacking isMuted",
      state({ activeScript: stored, comboHotkey: "F2", toggleHotkey: "F3", isActive: true, currentView: "help" }),
      { activeScript: stored, comboHotkey: "F2", toggleHotkey: "F3", isActive: true, currentView: "help" },
    ],
    ["an activeScript taken whole", state({ activeScript: { ...stored, extra: 1 } }), { activeScript: { ...stored, extra: 1 } }],
    ["an activeScript without actions", state({ activeScript: { id: "x", name: "n" }, isMuted: true }), { isMuted: true }],
    ["an activeScript with a numeric id", state({ activeScript: { ...stored, id: 7 }, comboHotkey: "F4" }), { comboHotkey: "F4" }],
    ["an activeScript without a name", state({ activeScript: { id: "x", actions: [] } }), {}],
    ["an activeScript that is null", state({ activeScript: null, isActive: true }), { isActive: true }],
    [
      "an activeScript whose members have the wrong types, each at its default",
      state({
        activeScript: {
          ...stored,
          description: { a: 1 },
          trigger_hotkey: 5,
          folder: 3,
          loop_count: "2",
          actions: [null, ...stored.actions, { _id: "d", type: "Delay", data: "5" }],
        },
        isMuted: true,
      }),
      { activeScript: { id: "s-1", name: "Stored", actions: stored.actions, loop_count: 1, trigger_mode: "one_shot" }, isMuted: true },
    ],
    ["a non-boolean isActive", state({ isActive: "true", currentView: "settings" }), { currentView: "settings" }],
    ["an unknown currentView", state({ currentView: "editor", isMuted: true }), { isMuted: true }],
    ["a non-text hotkey", state({ comboHotkey: 9, toggleHotkey: "F1" }), { toggleHotkey: "F1" }],
    ["hotkeys in the settings' form, and None", state({ comboHotkey: "Ctrl+Shift+a", toggleHotkey: "" }), { comboHotkey: "Ctrl+Shift+a", toggleHotkey: "" }],
    // Hotkeys left by a build that let keys through which the core cannot watch.
    ["hotkeys the core cannot watch", state({ comboHotkey: "ctrl+pause", toggleHotkey: "shift++", isMuted: true }), { isMuted: true }],
    ["a non-boolean isMuted", state({ isMuted: 1 }), {}],
  ])("%s", (_name, text, expected) => {
    const { fields } = restore(text);
    expect(fields).toEqual({ ...DEFAULTS, ...expected });
  });

  // The one place the tests spell the defaults out; elsewhere they are the store's own.
  it("starts from F9 and F10, disarmed, in the editor with sound on and the default macro", () => {
    expect(restore(null).fields).toEqual({
      activeScript: initialScript,
      comboHotkey: "F9",
      toggleHotkey: "F10",
      isActive: false,
      currentView: "playground",
      isMuted: false,
    });
  });

  it("tells the user of each stored hotkey it refused, with the reason", () => {
    localStorage.setItem(STORE_KEY, state({ comboHotkey: "Ctrl+é", toggleHotkey: "Ctrl+Pause" }));
    const refused = vi.fn();
    createAppStore(() => localStorage, () => {}, refused);
    expect(refused.mock.calls).toEqual([
      [{ field: "comboHotkey", hotkey: "Ctrl+é", reason: expect.stringMatching(/plain ASCII character/) }],
      [{ field: "toggleHotkey", hotkey: "Ctrl+Pause", reason: "Keltrin cannot watch the Pause key." }],
    ]);
    localStorage.setItem(STORE_KEY, state({ comboHotkey: "F2", toggleHotkey: "" }));
    createAppStore(() => localStorage, () => {}, refused);
    expect(refused).toHaveBeenCalledTimes(2);
  });

  const clash = (title: string, hotkey: string) => `${title} "${hotkey}" names the same keys: one press cannot both run the macro and arm or disarm it.`;

  it.each<[string, object, object, [string, string, string][]]>([
    // case, stored state, fields restored (beside the defaults), refusals told: [field, hotkey, by]
    ["a toggle on the default trigger's keys", { comboHotkey: "Ctrl+x", toggleHotkey: "ctrl+X" }, { comboHotkey: "Ctrl+x" }, [["toggleHotkey", "ctrl+X", clash("The Default Actions Hotkey", "Ctrl+x")]]],
    ["a toggle on the default trigger F9", { toggleHotkey: "f9" }, {}, [["toggleHotkey", "f9", clash("The Default Actions Hotkey", "F9")]]],
    // The toggle's default F10 would clash too, so the default trigger gives way instead.
    ["both on F10", { comboHotkey: "F10", toggleHotkey: "f10" }, { toggleHotkey: "f10" }, [["comboHotkey", "F10", clash("The Active Hotkey", "f10")]]],
    ["a default trigger on F10", { comboHotkey: "f10" }, {}, [["comboHotkey", "f10", clash("The Active Hotkey", "F10")]]],
    ["a toggle with one key more", { comboHotkey: "F9", toggleHotkey: "Ctrl+F9" }, { comboHotkey: "F9", toggleHotkey: "Ctrl+F9" }, []],
    ["a toggle of None", { comboHotkey: "", toggleHotkey: "" }, { comboHotkey: "", toggleHotkey: "" }, []],
    [
      "an open macro's trigger on the toggle's keys",
      { activeScript: { ...stored, trigger_hotkey: "shift+f2" }, toggleHotkey: "Shift+F2" },
      { activeScript: stored, toggleHotkey: "Shift+F2" },
      [["trigger_hotkey", "shift+f2", clash("The Active Hotkey", "Shift+F2")]],
    ],
    ["an open macro's trigger with one key more", { activeScript: { ...stored, trigger_hotkey: "ctrl+f10" } }, { activeScript: { ...stored, trigger_hotkey: "ctrl+f10" } }, []],
  ])("settles %s, keeping the hotkey before, and says why", (_case, fields, expected, told) => {
    localStorage.setItem(STORE_KEY, state(fields));
    const refused = vi.fn();
    const store = createAppStore(() => localStorage, () => {}, refused);
    const { activeScript, comboHotkey, toggleHotkey, isActive, currentView, isMuted } = store.getState();
    expect({ activeScript, comboHotkey, toggleHotkey, isActive, currentView, isMuted }).toEqual({ ...DEFAULTS, ...expected });
    expect(refused.mock.calls).toEqual(told.map(([field, hotkey, reason]) => [{ field, hotkey, reason }]));
  });

  it("writes nothing until the first change", () => {
    restore(null);
    expect(localStorage.getItem(STORE_KEY)).toBeNull();
    restore("{bad");
    expect(localStorage.getItem(STORE_KEY)).toBe("{bad");
  });
});

describe("the page's store", () => {
  it("is built at its first use, not when its module loads, and then once", async () => {
    vi.resetModules();
    localStorage.clear();
    const listen = [vi.spyOn(window, "addEventListener"), vi.spyOn(document, "addEventListener")];
    const read = vi.spyOn(localStorage, "getItem");
    const events = () => listen.flatMap((spy) => spy.mock.calls.map(([type]) => type));
    try {
      const { useStore } = await import(".");
      expect(events()).toEqual([]);
      expect(read).not.toHaveBeenCalled();

      localStorage.setItem(STORE_KEY, state({ comboHotkey: "F2", isMuted: true }));
      expect(useStore.getState()).toMatchObject({ comboHotkey: "F2", isMuted: true });
      expect(events()).toEqual(["pagehide", "visibilitychange"]);
      useStore.setState({ isMuted: false });
      expect(useStore.getState().isMuted).toBe(false);
      expect(read.mock.calls.filter(([key]) => key === STORE_KEY)).toHaveLength(1);
      expect(events()).toHaveLength(2);
    } finally {
      for (const spy of [...listen, read]) spy.mockRestore();
    }
  });

  it("has the members of a store built here", async () => {
    const { useStore } = await import(".");
    expect(Object.keys(useStore).sort()).toEqual(Object.keys(createAppStore(() => localStorage)).sort());
  });
});

describe("the persisted form", () => {
  beforeEach(() => localStorage.clear());

  it("is the six fields and version 0 after each change", () => {
    const { store } = restore(null);
    store.getState().toggleIsActive();
    expect(JSON.parse(localStorage.getItem(STORE_KEY)!)).toEqual({ state: { ...DEFAULTS, isActive: true }, version: 0 });

    store.getState().setActiveScript((current) => ({ ...current, name: "Renamed" }));
    store.getState().setCurrentView("help");
    const written = JSON.parse(localStorage.getItem(STORE_KEY)!);
    expect(Object.keys(written)).toEqual(["state", "version"]);
    expect(Object.keys(written.state)).toEqual(["activeScript", "comboHotkey", "toggleHotkey", "isActive", "currentView", "isMuted"]);
    expect(written.state.activeScript).toEqual({ ...initialScript, name: "Renamed" });
    expect(written.state.currentView).toBe("help");
  });

  it("overwrites an unreadable value at the first change and reads it back", () => {
    const { store } = restore("{bad");
    store.getState().setComboHotkey("Ctrl+F1");
    store.getState().toggleIsMuted();
    const { fields } = restore(localStorage.getItem(STORE_KEY));
    expect(fields).toEqual({ ...DEFAULTS, comboHotkey: "Ctrl+F1", isMuted: true });
  });
});

describe("the default macro", () => {
  it("holds the eight default actions, each with its own id", () => {
    expect(initialScript).toMatchObject({ name: "New Macro", description: "", loop_count: 1, trigger_mode: "hold_loop" });
    expect(initialScript.actions.map(({ type, data }) => [type, data])).toEqual([
      ["MouseHold", "Left"],
      ["Delay", 42],
      ["MouseRelease", "Left"],
      ["Delay", 42],
      ["MouseHold", "Right"],
      ["Delay", 42],
      ["MouseRelease", "Right"],
      ["Delay", 42],
    ]);
    const ids = initialScript.actions.map((action) => action._id);
    expect(new Set(ids).size).toBe(8);
    for (const id of [initialScript.id, ...ids]) expect(id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(initialScript).not.toHaveProperty("trigger_hotkey");
  });
});

describe("ensureActionIds", () => {
  it("keeps non-empty text ids and replaces the others without touching the input", () => {
    const input = [
      { _id: "keep", type: "Delay", data: 1 },
      { _id: "", type: "Delay", data: 2 },
      { type: "Delay", data: 3 },
      { _id: 5, type: "Delay", data: 4 },
    ] as unknown as Action[];
    const copy = structuredClone(input);
    const out = ensureActionIds(input);
    expect(input).toEqual(copy);
    expect(out[0]).toBe(input[0]);
    expect(out.map((action) => action.data)).toEqual([1, 2, 3, 4]);
    for (const action of out.slice(1)) expect(action._id).toMatch(/^[0-9a-f-]{36}$/);
    expect(new Set(out.map((action) => action._id)).size).toBe(4);
  });
});
