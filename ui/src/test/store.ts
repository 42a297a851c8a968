// The store's fixtures for the unit tests: its defaults, a stored macro, a stored state's text, and
// a store restored from a text in local storage.
import { createAppStore, STORE_DEFAULTS, STORE_KEY } from "../store";
import type { Script } from "../types";

// The store's own defaults, which one test in store.test.ts holds to the first start's values.
export const DEFAULTS = STORE_DEFAULTS;

export const stored: Script = {
  id: "s-1",
  name: "Stored",
  actions: [{ _id: "a-1", type: "KeyPress", data: "a" }],
  loop_count: 3,
  trigger_mode: "one_shot",
  folder: "Games",
};

export const state = (fields: object) => JSON.stringify({ state: fields, version: 0 });

export function restore(text: string | null) {
  localStorage.clear();
  if (text !== null) localStorage.setItem(STORE_KEY, text);
  const store = createAppStore(() => localStorage);
  const { activeScript, comboHotkey, toggleHotkey, isActive, currentView, isMuted } = store.getState();
  return { store, fields: { activeScript, comboHotkey, toggleHotkey, isActive, currentView, isMuted } };
}
