// The one-time move of the library that earlier versions kept in local storage into the core's
// database. The legacy keys are never changed. The flag is written only when every legacy folder
// and macro is in the database, so a pass that meets a failing database is tried again at the next
// load; a retry saves only what the database does not hold yet, so edits made since are kept.
import { isInShell } from "../shell";
import { getScriptRepository } from "./choose";
import { legacyScripts } from "./facade";
import { readLocalFolders } from "./local";
import { NativeScriptRepository } from "./native";
import { MIGRATED_KEY } from "./types";

export const MIGRATION_DELAY_MS = 1000;

export async function migrateLegacyData(): Promise<void> {
  try {
    if (!isInShell()) return;
    const repository = await getScriptRepository();
    if (!(repository instanceof NativeScriptRepository)) return;
    if (localStorage.getItem(MIGRATED_KEY)) return;

    const folders = readLocalFolders();
    const scripts = legacyScripts();
    let complete = true;

    const heldFolders = new Set(await repository.listFolders());
    for (const folder of folders) {
      if (heldFolders.has(folder)) continue;
      try {
        await repository.saveFolder(folder);
        heldFolders.add(folder);
      } catch {
        complete = false;
      }
    }
    const heldScripts = new Set((await repository.list()).map((script) => script.id));
    for (const script of scripts) {
      if (heldScripts.has(script.id)) continue;
      try {
        await repository.save(script);
        heldScripts.add(script.id);
      } catch {
        complete = false;
      }
    }

    if (complete) localStorage.setItem(MIGRATED_KEY, "true");
    console.log(`Migrated ${scripts.length} scripts and ${folders.length} folders to SQLite`);
  } catch (error) {
    console.error("Failed to migrate legacy data", error);
  }
}

let scheduled = false;

/** Schedules the migration once per page, a second after the facade is loaded. */
export function scheduleLegacyMigration(): void {
  if (scheduled) return;
  scheduled = true;
  setTimeout(() => void migrateLegacyData(), MIGRATION_DELAY_MS);
}
