// The page's one store of UI state: the macro open in the editor, both global hotkeys, the armed
// flag, the current view and the sound setting. It is persisted whole in local storage under
// "keltrin-store-guest" as {"state":{…},"version":0}, restored before the first render, and written
// after every change (never before the first one): at once while the stored text is short, in the
// next idle time once it is long (see persistedStorage.ts).
//
// Restoring is field by field, and the open macro member by member: a stored field or member of
// the wrong shape keeps its default instead of reaching the components, so a value left by a broken
// build or an odd import cannot crash every start of a program whose storage the user cannot clear.
import { create, type Mutate, type StoreApi, type UseBoundStore } from "zustand";
import { persist } from "zustand/middleware";
import { useShallow } from "zustand/react/shallow";
import { v4 as uuidv4 } from "uuid";

import { toast } from "../components/ui/toaster";
import { clashRefusal, hotkeyRefusal, sameKeys } from "../lib/hotkeyKeys";
import { actionId, isRecord, readScript } from "../records";
import type { Action, Script, View } from "../types";
import { persistedStorage, STORE_VERSION } from "./persistedStorage";

export { actionId, ensureActionIds } from "../records";
export { STORE_VERSION };

export const STORE_KEY = "keltrin-store-guest";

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

/** What the store holds before anything is restored or changed: the first start's state. */
export const STORE_DEFAULTS: Readonly<StoreState> = {
  activeScript: initialScript,
  comboHotkey: "F9",
  toggleHotkey: "F10",
  isActive: false,
  currentView: "playground",
  isMuted: false,
};

const VIEWS: readonly View[] = ["playground", "settings", "help"];

// A hotkey the core could not watch (left by a build before the page refused such keys) keeps the
// default: it would fire on its other keys alone, or never. The empty text is the user's "None".
const hotkey = (value: unknown) => (typeof value === "string" && (value === "" || hotkeyRefusal(value) === null) ? value : undefined);
const flag = (value: unknown) => (typeof value === "boolean" ? value : undefined);

// One reading per persisted field; a field that cannot be read (undefined) keeps its default. The
// open macro is read member by member: a member of the wrong type keeps its default, and only a
// macro that cannot be read at all is replaced by the default macro.
const FIELD_READERS: { [K in keyof StoreState]: (value: unknown) => StoreState[K] | undefined } = {
  activeScript: (value) => readScript(value) ?? undefined,
  comboHotkey: hotkey,
  toggleHotkey: hotkey,
  isActive: flag,
  currentView: (value) => (VIEWS.includes(value as View) ? (value as View) : undefined),
  isMuted: flag,
};

/** A stored hotkey that the restore refused: which one (the open macro's own trigger too), its text and why. */
export interface RefusedHotkey {
  field: "comboHotkey" | "toggleHotkey" | "trigger_hotkey";
  hotkey: string;
  reason: string;
}

const HOTKEY_TITLES = { comboHotkey: "Default Actions Hotkey", toggleHotkey: "Active Hotkey" };

// A trigger and the arm/disarm hotkey that name the same keys (left by a build that let them) would
// ask one press to do two things. The arm/disarm hotkey gives way to the default trigger, unless its
// own default names the same keys too: then the default trigger gives way. The open macro's own
// trigger gives way to the arm/disarm hotkey, as an imported macro's does.
function settleClashes(fields: Partial<StoreState>): RefusedHotkey[] {
  const refused: RefusedHotkey[] = [];
  const combo = fields.comboHotkey ?? STORE_DEFAULTS.comboHotkey;
  const toggle = fields.toggleHotkey ?? STORE_DEFAULTS.toggleHotkey;
  if (sameKeys(combo, toggle)) {
    const yields = fields.toggleHotkey !== undefined && !sameKeys(combo, STORE_DEFAULTS.toggleHotkey) ? "toggleHotkey" : "comboHotkey";
    const [other, otherText] = yields === "toggleHotkey" ? (["comboHotkey", combo] as const) : (["toggleHotkey", toggle] as const);
    const hotkey = fields[yields]!;
    refused.push({ field: yields, hotkey, reason: clashRefusal(hotkey, otherText, `The ${HOTKEY_TITLES[other]}`)! });
    delete fields[yields];
  }
  const script = fields.activeScript;
  if (script?.trigger_hotkey != null) {
    const reason = clashRefusal(script.trigger_hotkey, fields.toggleHotkey ?? STORE_DEFAULTS.toggleHotkey, "The Active Hotkey");
    if (reason !== null) {
      const { trigger_hotkey: hotkey, ...rest } = script;
      fields.activeScript = rest;
      refused.push({ field: "trigger_hotkey", hotkey, reason });
    }
  }
  return refused;
}

/** The stored state as the restore takes it: the fields it reads, and the hotkeys it refuses and why. */
function readStored(stored: unknown): { fields: Partial<StoreState>; refused: RefusedHotkey[] } {
  const fields: Partial<StoreState> = {};
  if (!isRecord(stored)) return { fields, refused: [] };
  for (const field of Object.keys(FIELD_READERS) as (keyof StoreState)[]) {
    const value = field in stored ? FIELD_READERS[field](stored[field]) : undefined;
    if (value !== undefined) (fields as Record<string, unknown>)[field] = value;
  }
  const refused = (["comboHotkey", "toggleHotkey"] as const).flatMap((field) => {
    const value = stored[field];
    const reason = typeof value === "string" && value !== "" ? hotkeyRefusal(value) : null;
    return reason === null ? [] : [{ field, hotkey: value as string, reason }];
  });
  return { fields, refused: [...refused, ...settleClashes(fields)] };
}

/** The stored state's fields that can be read (stored fields are taken whole, the macro as read). */
export function restoredFields(stored: unknown): Partial<StoreState> {
  return readStored(stored).fields;
}

/** The stored state's hotkeys that the restore refuses for the reason given, each keeping its default. */
export function refusedHotkeys(stored: unknown): RefusedHotkey[] {
  return readStored(stored).refused;
}

function tellHotkeyRefused({ field, hotkey, reason }: RefusedHotkey): void {
  if (field === "trigger_hotkey") {
    toast.warning(`The open macro's trigger "${hotkey}" cannot be used`, { description: `${reason} The default trigger applies to it instead.` });
    return;
  }
  toast.warning(`The saved ${HOTKEY_TITLES[field]} "${hotkey}" cannot be used`, {
    description: `${reason} ${STORE_DEFAULTS[field]} applies instead; choose another in Settings.`,
  });
}

function tellMacroLeftOut(): void {
  toast.warning("The open macro is too large to keep for the next start", {
    description: "Your settings are kept; the editor opens without this macro next time. Save it to keep it in the library.",
  });
}

export type AppStore = UseBoundStore<Mutate<StoreApi<Store>, [["zustand/persist", StoreState]]>>;

/**
 * Builds a store over `storage`; the page has one (`useStore`), tests build their own.
 * `onMacroLeftOut` tells the user that the open macro did not fit into the stored state,
 * `onHotkeyRefused` that a stored hotkey was refused at the restore.
 */
export function createAppStore(
  storage: () => Storage = () => window.localStorage,
  onMacroLeftOut = tellMacroLeftOut,
  onHotkeyRefused: (refused: RefusedHotkey) => void = tellHotkeyRefused,
): AppStore {
  return create<Store>()(
    persist(
      (set) => ({
        ...STORE_DEFAULTS,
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
        storage: persistedStorage<StoreState>(storage, onMacroLeftOut),
        partialize: (state): StoreState => ({
          activeScript: state.activeScript,
          comboHotkey: state.comboHotkey,
          toggleHotkey: state.toggleHotkey,
          isActive: state.isActive,
          currentView: state.currentView,
          isMuted: state.isMuted,
        }),
        merge: (stored, current) => {
          const { fields, refused } = readStored(stored);
          for (const hotkey of refused) onHotkeyRefused(hotkey);
          return { ...current, ...fields };
        },
      },
    ),
  );
}

let pageStore: AppStore | undefined;

/** The page's store, built over local storage (and so restored) at its first use. */
function builtPageStore(): AppStore {
  pageStore ??= createAppStore();
  return pageStore;
}

/**
 * The page's store, as a hook with the store's members beside it (`useStore.getState()` and so on).
 * Loading this module builds nothing: the store is built at its first use, which `main.tsx` makes
 * before the first render; until then no listener is added and local storage is not read.
 */
export const useStore = (<T>(selector: (state: Store) => T) => builtPageStore()(selector)) as AppStore;
for (const member of ["getState", "getInitialState", "setState", "subscribe", "persist"] as const) {
  Object.defineProperty(useStore, member, { get: () => builtPageStore()[member], enumerable: true });
}

/** Builds the page's store now, restoring it from local storage (the page's start). */
export function startStore(): void {
  builtPageStore();
}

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
