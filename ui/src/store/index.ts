// The page's one store of UI state: the macro open in the editor, both global hotkeys, the armed
// flag, the current view and the sound setting. It is persisted whole in local storage under
// "keltrin-store-guest" as {"state":{…},"version":0}, restored before the first render, and written
// after every change (never before the first one): at once while the stored text is short, in the
// next idle time once it is long (see `persistedStorage`).
//
// Restoring is field by field, and the open macro member by member: a stored field or member of
// the wrong shape keeps its default instead of reaching the components, so a value left by a broken
// build or an odd import cannot crash every start of a program whose storage the user cannot clear.
import { create, type Mutate, type StoreApi, type UseBoundStore } from "zustand";
import { persist, type PersistStorage, type StorageValue } from "zustand/middleware";
import { useShallow } from "zustand/react/shallow";
import { v4 as uuidv4 } from "uuid";

import { toast } from "../components/ui/toaster";
import { actionId, isRecord, readScript } from "../records";
import type { Action, Script, View } from "../types";

export { actionId, ensureActionIds } from "../records";

export const STORE_KEY = "keltrin-store-guest";
export const STORE_VERSION = 0;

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

const text = (value: unknown) => (typeof value === "string" ? value : undefined);
const flag = (value: unknown) => (typeof value === "boolean" ? value : undefined);

// One reading per persisted field; a field that cannot be read (undefined) keeps its default. The
// open macro is read member by member: a member of the wrong type keeps its default, and only a
// macro that cannot be read at all is replaced by the default macro.
const FIELD_READERS: { [K in keyof StoreState]: (value: unknown) => StoreState[K] | undefined } = {
  activeScript: (value) => readScript(value) ?? undefined,
  comboHotkey: text,
  toggleHotkey: text,
  isActive: flag,
  currentView: (value) => (VIEWS.includes(value as View) ? (value as View) : undefined),
  isMuted: flag,
};

/** The stored state's fields that can be read (stored fields are taken whole, the macro as read). */
export function restoredFields(stored: unknown): Partial<StoreState> {
  const restored: Partial<StoreState> = {};
  if (!isRecord(stored)) return restored;
  for (const field of Object.keys(FIELD_READERS) as (keyof StoreState)[]) {
    const value = field in stored ? FIELD_READERS[field](stored[field]) : undefined;
    if (value !== undefined) (restored as Record<string, unknown>)[field] = value;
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
 *
 * When local storage has no room for the whole form (a macro of a hundred thousand actions is
 * larger than it allows), the form is written without the open macro's actions, so that the
 * hotkeys, the armed flag, the view and the sound setting still survive; the next start then opens
 * the default macro in the editor. `onLeftOut` is called when that begins, again only after a
 * whole form has been written since.
 */
export function persistedStorage(storage: () => Storage, onLeftOut: () => void = () => {}): PersistStorage<StoreState> {
  let pending: { name: string; value: StorageValue<StoreState> } | null = null;
  let cancel: (() => void) | null = null;
  let lastLength = 0;
  let lastWriteMs = 0;
  let changedAt = 0;
  let leftOut = false;

  const flush = () => {
    cancel?.();
    cancel = null;
    if (!pending) return;
    const { name, value } = pending;
    pending = null;
    // Another failure leaves the in-memory store changed; the next change tries again.
    try {
      const started = performance.now();
      const text = JSON.stringify({ state: value.state, version: STORE_VERSION });
      // The length of the whole form decides how later writes are timed, written or not.
      lastLength = text.length;
      try {
        storage().setItem(name, text);
        leftOut = false;
      } catch (error) {
        if (!isQuotaError(error)) throw error;
        const { actions: _dropped, ...macro } = value.state.activeScript;
        storage().setItem(name, JSON.stringify({ state: { ...value.state, activeScript: macro }, version: STORE_VERSION }));
        if (!leftOut) {
          leftOut = true;
          onLeftOut();
        }
      }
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

// Browsers name the error of a full local storage differently.
function isQuotaError(error: unknown): boolean {
  const name = (error as { name?: unknown } | null)?.name;
  return name === "QuotaExceededError" || name === "NS_ERROR_DOM_QUOTA_REACHED";
}

function tellMacroLeftOut(): void {
  toast.warning("The open macro is too large to keep for the next start", {
    description: "Your settings are kept; the editor opens without this macro next time. Save it to keep it in the library.",
  });
}

export type AppStore = UseBoundStore<Mutate<StoreApi<Store>, [["zustand/persist", StoreState]]>>;

/**
 * Builds a store over `storage`; the page has one (`useStore`), tests build their own.
 * `onMacroLeftOut` tells the user that the open macro did not fit into the stored state.
 */
export function createAppStore(storage: () => Storage = () => window.localStorage, onMacroLeftOut = tellMacroLeftOut): AppStore {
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
        storage: persistedStorage(storage, onMacroLeftOut),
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
