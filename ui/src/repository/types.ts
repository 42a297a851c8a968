import type { Script } from "../types";

/**
 * The macro library, wherever it lives. Every operation is asynchronous and fails by rejecting
 * with a plain text, as the core does: its own refusals ("Folder \"x\" already exists", an invalid
 * reply) and the core's are texts; what the bridge or the web view's storage throws otherwise (a
 * full storage's error, say) passes on unchanged. `errorText` in lib/errors reads any of them.
 */
export interface ScriptRepository {
  list(): Promise<Script[]>;
  get(id: string): Promise<Script>;
  save(script: Script): Promise<void>;
  delete(id: string): Promise<void>;
  listFolders(): Promise<string[]>;
  saveFolder(name: string): Promise<void>;
  deleteFolder(name: string): Promise<void>;
  renameFolder(oldName: string, newName: string): Promise<void>;
}

/** The `detail` of a `scriptsaved` window event, one form per kind of change. */
export type ScriptSavedDetail =
  | Script
  | { id: string }
  | { folderCreated: string }
  | { folderDeleted: string }
  | { folderRenamed: { oldName: string; newName: string } };

export const SCRIPT_SAVED_EVENT = "scriptsaved";

/** Announces a library change to the page; a failure to dispatch is of no consequence. */
export function announce(detail: ScriptSavedDetail): void {
  try {
    window.dispatchEvent(new CustomEvent(SCRIPT_SAVED_EVENT, { detail }));
  } catch {
    // Nobody is told; the next listing shows the change anyway.
  }
}

export const SCRIPTS_KEY = "keltrin.scripts";
export const FOLDERS_KEY = "keltrin.folders";
export const MIGRATED_KEY = "keltrin.migrated_to_sqlite";
/**
 * What passes of a migration still under way have settled, as the JSON text of
 * {"folders": [names], "scripts": [ids]}; gone once the flag is written.
 */
export const MIGRATION_SETTLED_KEY = "keltrin.migration_settled";
