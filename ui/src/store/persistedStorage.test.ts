import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { type AppStore, createAppStore, STORE_KEY } from ".";
import { DEFAULTS, restore, state, stored } from "../test/store";
import type { Script } from "../types";
import { DEFER_WRITE_FROM_CHARS, DEFERRED_WRITE_MAX_MS, DEFERRED_WRITE_QUIET_MS } from "./persistedStorage";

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
