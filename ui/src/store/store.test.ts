import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { type AppStore, createAppStore, DEFER_WRITE_FROM_CHARS, DEFERRED_WRITE_MAX_MS, DEFERRED_WRITE_QUIET_MS, ensureActionIds, initialScript, STORE_KEY } from ".";
import type { Action, Script } from "../types";

const DEFAULTS = {
  activeScript: initialScript,
  comboHotkey: "F9",
  toggleHotkey: "F10",
  isActive: false,
  currentView: "playground",
  isMuted: false,
};

const stored: Script = {
  id: "s-1",
  name: "Stored",
  actions: [{ _id: "a-1", type: "KeyPress", data: "a" }],
  loop_count: 3,
  trigger_mode: "one_shot",
  folder: "Games",
};

const state = (fields: object) => JSON.stringify({ state: fields, version: 0 });

function restore(text: string | null) {
  localStorage.clear();
  if (text !== null) localStorage.setItem(STORE_KEY, text);
  const store = createAppStore(() => localStorage);
  const { activeScript, comboHotkey, toggleHotkey, isActive, currentView, isMuted } = store.getState();
  return { store, fields: { activeScript, comboHotkey, toggleHotkey, isActive, currentView, isMuted } };
}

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
    ["a non-boolean isMuted", state({ isMuted: 1 }), {}],
  ])("%s", (_name, text, expected) => {
    const { fields } = restore(text);
    expect(fields).toEqual({ ...DEFAULTS, ...expected });
  });

  it("writes nothing until the first change", () => {
    restore(null);
    expect(localStorage.getItem(STORE_KEY)).toBeNull();
    restore("{bad");
    expect(localStorage.getItem(STORE_KEY)).toBe("{bad");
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

describe("writing a long state", () => {
  // A restored macro whose stored text is past the length from which writes wait for idle time.
  const long: Script = { ...stored, actions: [{ _id: "c-1", type: "Comment", data: "x".repeat(DEFER_WRITE_FROM_CHARS) }] };
  const storedText = () => localStorage.getItem(STORE_KEY);
  const storedName = () => JSON.parse(storedText()!).state.activeScript.name;
  const rename = (store: AppStore, name: string) =>
    store.getState().setActiveScript((current) => ({ ...current, name }));

  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    // No store of one test may leave a write for the next one's page events.
    window.dispatchEvent(new Event("pagehide"));
    vi.useRealTimers();
    localStorage.clear();
  });

  it("coalesces the changes into one write that reads back as the newest state", () => {
    const { store } = restore(state({ activeScript: long }));
    const before = storedText();
    const writes = vi.spyOn(localStorage, "setItem");
    rename(store, "One");
    rename(store, "Two");
    store.getState().setCurrentView("help");
    expect(storedText()).toBe(before);
    vi.runAllTimers();
    expect(writes).toHaveBeenCalledTimes(1);
    const { fields } = restore(storedText());
    expect(fields).toEqual({ ...DEFAULTS, activeScript: { ...long, name: "Two" }, currentView: "help" });
  });

  it.each([
    ["the page being left", () => window.dispatchEvent(new Event("pagehide"))],
    ["the page being hidden", () => {
      vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
      document.dispatchEvent(new Event("visibilitychange"));
    }],
    ["a read of the store", (store: AppStore) => void store.persist.rehydrate()],
  ])("writes a pending state at once on %s", (_name, event) => {
    const { store } = restore(state({ activeScript: long }));
    rename(store, "Pending");
    expect(storedName()).toBe(stored.name);
    event(store);
    expect(storedName()).toBe("Pending");
  });

  it("keeps a pending state while the page stays visible", () => {
    const { store } = restore(state({ activeScript: long }));
    rename(store, "Pending");
    vi.spyOn(document, "visibilityState", "get").mockReturnValue("visible");
    document.dispatchEvent(new Event("visibilitychange"));
    expect(storedName()).toBe(stored.name);
  });

  it("waits for the change's frames and an idle period as long as the last write, or for its deadline", () => {
    // Idle callbacks run by hand; the clock moves 10 ms in each write.
    let now = 0;
    vi.spyOn(performance, "now").mockImplementation(() => now);
    const requests: { callback: (deadline: IdleDeadline) => void; timeout: number }[] = [];
    const idle = window as unknown as Record<string, unknown>;
    idle.requestIdleCallback = (callback: (deadline: IdleDeadline) => void, options: { timeout: number }) =>
      requests.push({ callback, timeout: options.timeout });
    idle.cancelIdleCallback = () => {};
    const period = (remaining: number, didTimeout = false) =>
      requests.shift()!.callback({ didTimeout, timeRemaining: () => remaining });
    try {
      const { store } = restore(state({ activeScript: long }));
      const setItem = localStorage.setItem.bind(localStorage);
      vi.spyOn(localStorage, "setItem").mockImplementation((key, value) => {
        now += 10;
        setItem(key, value);
      });

      rename(store, "First");
      expect(requests.map((request) => request.timeout)).toEqual([DEFERRED_WRITE_MAX_MS]);
      now += DEFERRED_WRITE_QUIET_MS - 1;
      period(50); // still in the change's frames
      expect(storedName()).toBe(stored.name);
      expect(requests.map((request) => request.timeout)).toEqual([DEFERRED_WRITE_MAX_MS - DEFERRED_WRITE_QUIET_MS + 1]);
      now += 1;
      period(0); // no write yet, so none to make room for
      expect(storedName()).toBe("First");

      rename(store, "Second");
      now += 100;
      period(9);
      expect(storedName()).toBe("First");
      rename(store, "Third"); // a further change within the wait starts no second one
      expect(requests).toHaveLength(1);
      period(10);
      expect(storedName()).toBe("First");
      now += DEFERRED_WRITE_QUIET_MS;
      period(10);
      expect(storedName()).toBe("Third");

      rename(store, "Fourth");
      period(0, true);
      expect(storedName()).toBe("Fourth");

      rename(store, "Fifth");
      now += DEFERRED_WRITE_MAX_MS;
      period(0);
      expect(storedName()).toBe("Fifth");
      expect(requests).toEqual([]);
    } finally {
      delete idle.requestIdleCallback;
      delete idle.cancelIdleCallback;
    }
  });

  it("without idle callbacks, writes after the first frame past the change's frames, or at its deadline", () => {
    let now = 0;
    vi.spyOn(performance, "now").mockImplementation(() => now);
    const frames: FrameRequestCallback[] = [];
    vi.spyOn(window, "requestAnimationFrame").mockImplementation((callback) => frames.push(callback));
    vi.spyOn(window, "cancelAnimationFrame").mockImplementation(() => {});
    const frame = () => {
      frames.shift()!(now);
      vi.advanceTimersByTime(0);
    };
    const { store } = restore(state({ activeScript: long }));

    rename(store, "First");
    now += DEFERRED_WRITE_QUIET_MS - 1;
    frame();
    expect(storedName()).toBe(stored.name);
    now += 1;
    frame();
    expect(storedName()).toBe("First");

    rename(store, "Second");
    vi.advanceTimersByTime(DEFERRED_WRITE_MAX_MS - 1);
    expect(storedName()).toBe("First");
    vi.advanceTimersByTime(1);
    expect(storedName()).toBe("Second");
  });

  it("writes a short state at the change", () => {
    const { store } = restore(state({ activeScript: long }));
    store.getState().setActiveScript((current) => ({ ...current, actions: [] }));
    vi.runAllTimers();
    rename(store, "Short");
    expect(storedName()).toBe("Short");
  });
});

describe("a full local storage", () => {
  // Local storage that takes no text longer than `limit`, as a full one refuses it.
  function limited(limit: number) {
    const items = new Map<string, string>();
    const storage = {
      getItem: (key: string) => items.get(key) ?? null,
      setItem: (key: string, value: string) => {
        if (value.length > limit) throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
        items.set(key, value);
      },
      removeItem: (key: string) => void items.delete(key),
    } as unknown as Storage;
    return { storage, stored: () => items.get(STORE_KEY) };
  }
  const keys = (count: number): Script => ({
    ...stored,
    actions: Array.from({ length: count }, (_, at) => ({ _id: `k-${at}`, type: "KeyPress" as const, data: "a" })),
  });
  const readBack = (text: string | undefined) => restore(text ?? null).fields;

  afterEach(() => {
    window.dispatchEvent(new Event("pagehide"));
    vi.useRealTimers();
    localStorage.clear();
  });

  it("writes the state without the open macro's actions, and tells once until a whole state fits again", () => {
    const { storage, stored: text } = limited(5_000);
    const told = vi.fn();
    const store = createAppStore(() => storage, told);
    store.getState().setComboHotkey("F2");
    expect(readBack(text())).toEqual({ ...DEFAULTS, comboHotkey: "F2" });

    store.getState().setActiveScript(keys(200));
    store.getState().setIsMuted(true);
    store.getState().setCurrentView("settings");
    expect(told).toHaveBeenCalledTimes(1);
    expect(JSON.parse(text()!).state.activeScript).toEqual({ ...keys(0), actions: undefined });
    // The macro that cannot be read without its actions is the default one at the next start.
    expect(readBack(text())).toEqual({ ...DEFAULTS, comboHotkey: "F2", isMuted: true, currentView: "settings" });

    store.getState().setActiveScript(keys(2));
    expect(readBack(text()).activeScript).toEqual(keys(2));
    store.getState().setActiveScript(keys(300));
    expect(told).toHaveBeenCalledTimes(2);
  });

  it("keeps writing a long state in idle time when only its shorter form was written", () => {
    vi.useFakeTimers();
    const { storage, stored: text } = limited(5_000);
    const store = createAppStore(() => storage, () => {});
    const long = keys(Math.ceil(DEFER_WRITE_FROM_CHARS / 40));
    store.getState().setActiveScript(long);
    expect(JSON.parse(text()!).state.activeScript.name).toBe("Stored");
    store.getState().setIsMuted(true);
    expect(JSON.parse(text()!).state.isMuted).toBe(false);
    vi.runAllTimers();
    expect(JSON.parse(text()!).state.isMuted).toBe(true);
  });

  it("on another failure of the write keeps what was stored and tells nothing", () => {
    const { storage, stored: text } = limited(5_000);
    const told = vi.fn();
    const store = createAppStore(() => storage, told);
    store.getState().setComboHotkey("F2");
    const before = text();
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    storage.setItem = () => {
      throw new DOMException("The operation is insecure.", "SecurityError");
    };
    store.getState().setIsMuted(true);
    expect(text()).toBe(before);
    expect(told).not.toHaveBeenCalled();
    expect(error).toHaveBeenCalledWith("[store] Failed to persist the UI state:", expect.objectContaining({ name: "SecurityError" }));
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
