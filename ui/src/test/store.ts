// The store's fixtures for the unit tests: its defaults, a stored macro, a stored state's text, and
// a store restored from a text in local storage.
import { createAppStore, initialScript, STORE_KEY } from "../store";
import type { Script } from "../types";

export const DEFAULTS = {
  activeScript: initialScript,
  comboHotkey: "F9",
  toggleHotkey: "F10",
  isActive: false,
  currentView: "playground",
  isMuted: false,
};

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
