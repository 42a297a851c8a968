// Every native operation the page uses, one named function each. This is the only place that knows
// the operations' names and their argument keys: core commands go by their bare names, shell plugin
// operations as "plugin:<name>|<op>". Each call resolves once the shell has answered and rejects
// with the shell's error value unchanged (the core's errors are plain texts); outside the shell each
// rejects with NOT_IN_SHELL.
//
// Replies the page cannot trust as they come (the library's lists and macros, the ping) are handed
// on as `unknown`: their callers check them and log what they refuse under their own prefix.
import type { Script } from "../types";
import { createChannel, invoke } from "./bridge";

/** The core's liveness check: a working core answers "pong". */
export function ping(): Promise<unknown> {
  return invoke("ping");
}

/**
 * What the core arms: the macro (as the store holds it), whether it is armed, the combination that
 * triggers it and the combination that arms and disarms.
 */
export interface ActiveMacroBinding {
  script: Script;
  active: boolean;
  combo: string;
  toggleHotkey: string;
}

/** Replaces the core's armed binding; the core applies overlapping calls in the order they come. */
export async function setActiveMacro({ script, active, combo, toggleHotkey }: ActiveMacroBinding): Promise<void> {
  await invoke("set_active_macro", { script, active, combo, toggleHotkey });
}

/** Restarts the program through the shell. */
export async function restartApp(): Promise<void> {
  await invoke("restart_app");
}

/**
 * The core's library commands, one per repository operation. Named after the commands, and kept
 * apart from the storage facade's functions of the same meaning, which are what features call.
 */
export const coreLibrary = {
  listScripts: (): Promise<unknown> => invoke("list_scripts"),
  getScript: (id: string): Promise<unknown> => invoke("get_script", { id }),
  saveScript: async (script: Script): Promise<void> => {
    await invoke("save_script", { script });
  },
  deleteScript: async (id: string): Promise<void> => {
    await invoke("delete_script", { id });
  },
  listFolders: (): Promise<unknown> => invoke("list_folders"),
  saveFolder: async (name: string): Promise<void> => {
    await invoke("save_folder", { name });
  },
  deleteFolder: async (name: string): Promise<void> => {
    await invoke("delete_folder", { name });
  },
  renameFolder: async (oldName: string, newName: string): Promise<void> => {
    await invoke("rename_folder", { oldName, newName });
  },
};

/**
 * What the updater's check offers: `rid` names the offered update in the updater's later calls;
 * the page shows only `version` (the handle also carries `currentVersion`, `date`, `body`,
 * `rawJson`).
 */
export interface UpdateHandle {
  rid: number;
  version: string;
  [member: string]: unknown;
}

/** One message of the download's progress channel, in this order: Started, any Progress, Finished. */
export type DownloadEvent =
  | { event: "Started"; data?: { contentLength?: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished"; data?: unknown };

/** Asks the updater for a newer release: its handle, or null when none is offered. */
export function checkForUpdate(): Promise<UpdateHandle | null> {
  return invoke<UpdateHandle | null>("plugin:updater|check");
}

/**
 * Downloads the offered update, verifies it against the program's public key and installs it;
 * `onProgress` gets each message of the download in turn. Resolves once the update is installed.
 */
export async function downloadAndInstall(update: UpdateHandle, onProgress: (message: DownloadEvent) => void): Promise<void> {
  const onEvent = createChannel<DownloadEvent>(onProgress);
  await invoke("plugin:updater|download_and_install", { rid: update.rid, onEvent });
}

/** Opens a web address with the desktop's handler; the shell refuses addresses outside its scope. */
export async function openUrl(url: string): Promise<void> {
  await invoke("plugin:shell|open", { path: url });
}
