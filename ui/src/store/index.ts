// The page's one store of UI state: the macro open in the editor, both global hotkeys, the armed
// flag, the current view and the sound setting. It is persisted whole in local storage under
// "keltrin-store-guest" as {"state":{…},"version":0}, restored before the first render, and written
// after every change (never before the first one): at once while the stored text is short, in the
// next idle time once it is long (see `persistedStorage`).
//
// Restoring is field by field: a stored field of the wrong shape keeps its default instead of
// reaching the components, so a value left by a broken build cannot crash every start of a program
// whose storage the user cannot clear.
import { create, type Mutate, type StoreApi, type UseBoundStore } from "zustand";
import { persist, type PersistStorage, type StorageValue } from "zustand/middleware";
import { useShallow } from "zustand/react/shallow";
import { v4 as uuidv4 } from "uuid";

import type { Action, Script, View } from "../types";

export const STORE_KEY = "keltrin-store-guest";
export const STORE_VERSION = 0;

/** A fresh UUID version 4 for a new action. */
export function actionId(): string {
  return uuidv4();
}

/** A new list in which every action keeps a non-empty text `_id` and gets a fresh one otherwise. */
export function ensureActionIds(actions: readonly Action[]): Action[] {
  return actions.map((action) =>
    typeof action._id === "string" && action._id !== "" ? action : ({ ...action, _id: actionId() } as Action),
  );
}

function defaultMacro(): Script {
  const step = (type: Action["type"], data: unknown) => ({ _id: actionId(), type, data }) as Action;
  return {
    id: uuidv4(),
    name: "New Macro",
    description: "",
    actions: [
      step("MouseHold", "Left"),
      step("Delay", 42),
      step("MouseRelease", "Left"),
      step("Delay", 42),
      step("MouseHold", "Right"),
      step("Delay", 42),
      step("MouseRelease", "Right"),
      step("Delay", 42),
    ],
    loop_count: 1,
    trigger_mode: "hold_loop",
  };
}

/** The default macro, drawn once when the page's code loads; not in the library until saved. */
export const initialScript: Script = defaultMacro();

export interface StoreState {
  activeScript: Script;
  comboHotkey: string;
  toggleHotkey: string;
  isActive: boolean;
  currentView: View;
  isMuted: boolean;
}

export interface StoreActions {
  setActiveScript: (next: Script | ((current: Script) => Script)) => void;
  setComboHotkey: (hotkey: string) => void;
  setToggleHotkey: (hotkey: string) => void;
  setIsActive: (active: boolean) => void;
  toggleIsActive: () => void;
  setCurrentView: (view: View) => void;
  setIsMuted: (muted: boolean) => void;
  toggleIsMuted: () => void;
}

export type Store = StoreState & StoreActions;

const VIEWS: readonly View[] = ["playground", "settings", "help"];

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function isScript(value: unknown): value is Script {
  return isRecord(value) && typeof value.id === "string" && typeof value.name === "string" && Array.isArray(value.actions);
}

// One check per persisted field; a field that fails keeps its default.
const FIELD_CHECKS: { [K in keyof StoreState]: (value: unknown) => boolean } = {
  activeScript: isScript,
  comboHotkey: (value) => typeof value === "string",
  toggleHotkey: (value) => typeof value === "string",
  isActive: (value) => typeof value === "boolean",
  currentView: (value) => VIEWS.includes(value as View),
  isMuted: (value) => typeof value === "boolean",
};

/** The stored state's fields that pass their checks (stored fields are taken whole). */
export function restoredFields(stored: unknown): Partial<StoreState> {
  const restored: Partial<StoreState> = {};
  if (!isRecord(stored)) return restored;
  for (const field of Object.keys(FIELD_CHECKS) as (keyof StoreState)[]) {
    if (field in stored && FIELD_CHECKS[field](stored[field])) {
      (restored as Record<string, unknown>)[field] = stored[field];
    }
  }
  return restored;
}

/** A stored text from this length on is written in idle time instead of at the change. */
export const DEFER_WRITE_FROM_CHARS = 50_000;
/** The longest a deferred write waits for an idle period long enough for it. */
export const DEFERRED_WRITE_MAX_MS = 1000;
/** How long after the last change a deferred write keeps out of the way: two frames. */
export const DEFERRED_WRITE_QUIET_MS = 34;

type IdleWindow = Window & {
  requestIdleCallback?: (callback: (deadline: IdleDeadline) => void, options?: { timeout: number }) => number;
  cancelIdleCallback?: (handle: number) => void;
};

/**
 * Local storage as the persisted form: only a parsable value of version 0 is read back (zustand on
 * its own would take a value without a numeric version as current and log on another version);
 * anything else reads as nothing, and the next change overwrites it.
 *
 * Writing out the whole state costs about a millisecond per 30,000 characters (the text, then local
 * storage's own copy), all on the page's one thread: on a macro of thousands of actions every
 * palette click and drag step would pay several milliseconds before its row could be drawn. So
 * once the stored text is long, a change only keeps the newest state, and the write follows once
 * the change has been drawn (two frames without a further change) in an idle period long enough
 * for the previous write, at most `DEFERRED_WRITE_MAX_MS` after the first change; changes in
 * between are one write. The page being hidden or left (`visibilitychange`,
 * `pagehide`) writes a pending state at once, and so does a read. A short text is still written at
 * the change, so whoever reads the entry right after a change sees it.
 */
export function persistedStorage(storage: () => Storage): PersistStorage<StoreState> {
  let pending: { name: string; value: StorageValue<StoreState> } | null = null;
  let cancel: (() => void) | null = null;
  let lastLength = 0;
  let lastWriteMs = 0;
  let changedAt = 0;

  const flush = () => {
    cancel?.();
    cancel = null;
    if (!pending) return;
    const { name, value } = pending;
    pending = null;
    // A full storage leaves the in-memory store changed; the next change tries again.
    try {
      const started = performance.now();
      const text = JSON.stringify({ state: value.state, version: STORE_VERSION });
      storage().setItem(name, text);
      lastLength = text.length;
      lastWriteMs = performance.now() - started;
    } catch (error) {
      console.error("[store] Failed to persist the UI state:", error);
    }
  };

  const schedule = () => {
    if (cancel) return;
    if (typeof window === "undefined") return flush();
    const deadline = performance.now() + DEFERRED_WRITE_MAX_MS;
    const idle = window as IdleWindow;
    if (idle.requestIdleCallback && idle.cancelIdleCallback) {
      const requestIdle = idle.requestIdleCallback.bind(idle);
      const cancelIdle = idle.cancelIdleCallback.bind(idle);
      const wait = () => {
        const handle = requestIdle(
          (period) => {
            // Written in the frames of a change, or in an idle period too short for it, the write
            // would hold up the next frame.
            const now = performance.now();
            const fits = now - changedAt >= DEFERRED_WRITE_QUIET_MS && period.timeRemaining() >= lastWriteMs;
            if (fits || period.didTimeout || now >= deadline) flush();
            else wait();
          },
          { timeout: Math.max(0, deadline - performance.now()) },
        );
        cancel = () => cancelIdle(handle);
      };
      wait();
      return;
    }
    // Without idle callbacks (WebKit): right after the first frame drawn once the change's frames
    // have passed, and no later than the deadline when no frame comes (a hidden window still takes
    // the armed flag from its hotkey).
    let frame = 0;
    let afterFrame: ReturnType<typeof setTimeout> | undefined;
    const nextFrame = () => {
      frame = requestAnimationFrame(() => {
        afterFrame = setTimeout(() => (performance.now() - changedAt >= DEFERRED_WRITE_QUIET_MS ? flush() : nextFrame()), 0);
      });
    };
    nextFrame();
    const latest = setTimeout(flush, DEFERRED_WRITE_MAX_MS);
    cancel = () => {
      cancelAnimationFrame(frame);
      clearTimeout(afterFrame);
      clearTimeout(latest);
    };
  };

  if (typeof window !== "undefined") {
    window.addEventListener("pagehide", flush);
    document.addEventListener("visibilitychange", () => {
      if (document.visibilityState === "hidden") flush();
    });
  }

  return {
    getItem(name) {
      flush();
      let parsed: unknown;
      let length: number;
      try {
        const text = storage().getItem(name);
        if (text === null) return null;
        length = text.length;
        parsed = JSON.parse(text);
      } catch {
        return null;
      }
      if (!isRecord(parsed) || parsed.version !== STORE_VERSION) return null;
      // The restored state is what the next write writes out, about as long.
      lastLength = length;
      return { state: parsed.state as StoreState, version: STORE_VERSION };
    },
    setItem(name, value: StorageValue<StoreState>) {
      pending = { name, value };
      changedAt = performance.now();
      if (lastLength < DEFER_WRITE_FROM_CHARS) flush();
      else schedule();
    },
    removeItem(name) {
      cancel?.();
      cancel = null;
      pending = null;
      storage().removeItem(name);
    },
  };
}

export type AppStore = UseBoundStore<Mutate<StoreApi<Store>, [["zustand/persist", StoreState]]>>;

/** Builds a store over `storage`; the page has one (`useStore`), tests build their own. */
export function createAppStore(storage: () => Storage = () => window.localStorage): AppStore {
  return create<Store>()(
    persist(
      (set) => ({
        activeScript: initialScript,
        comboHotkey: "F9",
        toggleHotkey: "F10",
        isActive: false,
        currentView: "playground",
        isMuted: false,
        setActiveScript: (next) =>
          set((state) => ({ activeScript: typeof next === "function" ? next(state.activeScript) : next })),
        setComboHotkey: (comboHotkey) => set({ comboHotkey }),
        setToggleHotkey: (toggleHotkey) => set({ toggleHotkey }),
        setIsActive: (isActive) => set({ isActive }),
        toggleIsActive: () => set((state) => ({ isActive: !state.isActive })),
        setCurrentView: (currentView) => set({ currentView }),
        setIsMuted: (isMuted) => set({ isMuted }),
        toggleIsMuted: () => set((state) => ({ isMuted: !state.isMuted })),
      }),
      {
        name: STORE_KEY,
        version: STORE_VERSION,
        storage: persistedStorage(storage),
        partialize: (state): StoreState => ({
          activeScript: state.activeScript,
          comboHotkey: state.comboHotkey,
          toggleHotkey: state.toggleHotkey,
          isActive: state.isActive,
          currentView: state.currentView,
          isMuted: state.isMuted,
        }),
        merge: (stored, current) => ({ ...current, ...restoredFields(stored) }),
      },
    ),
  );
}

export const useStore = createAppStore();

// Selector hooks: a component re-renders only when what it selects changes; grouped selections are
// compared member by member.
export const useActiveScript = () => useStore((state) => state.activeScript);
export const useHotkeys = () =>
  useStore(
    useShallow((state) => ({
      comboHotkey: state.comboHotkey,
      toggleHotkey: state.toggleHotkey,
      isActive: state.isActive,
    })),
  );
export const useUIState = () =>
  useStore(useShallow((state) => ({ currentView: state.currentView, isMuted: state.isMuted })));
export const useActiveScriptWithSetter = () =>
  useStore(useShallow((state) => ({ activeScript: state.activeScript, setActiveScript: state.setActiveScript })));
export const useSetActiveScript = () => useStore((state) => state.setActiveScript);
export const useSetCurrentView = () => useStore((state) => state.setCurrentView);
export const useSetComboHotkey = () => useStore((state) => state.setComboHotkey);
export const useSetToggleHotkey = () => useStore((state) => state.setToggleHotkey);
export const useSetIsMuted = () => useStore((state) => state.setIsMuted);
export const useToggleIsActive = () => useStore((state) => state.toggleIsActive);
