// The storage facade: the only road of the other UI modules to the macro library. Listing falls
// back to the library that earlier versions kept in local storage; the other operations pass their
// failure on, for the caller to report where the user's action began.
import { ensureActionIds } from "../records";
import type { Script } from "../types";
import { getScriptRepository } from "./choose";
import { listLocalScripts, readLocalFolders, readLocalScripts } from "./local";

const PREFIX = "[storage]";

/** The legacy library with every action given an `_id`; the stored text stays as it is. */
export function legacyScripts(): Script[] {
  return readLocalScripts().map((script) => ({
    ...script,
    actions: ensureActionIds(Array.isArray(script.actions) ? script.actions : []),
  }));
}

/** A listing of the macros; `failure` holds the repository's error when `scripts` is the fallback. */
export interface ScriptListing {
  scripts: Script[];
  failure: { error: unknown } | null;
}

/** Lists the macros as getSavedScripts does, and says whether the repository failed to. */
export async function listSavedScripts(): Promise<ScriptListing> {
  console.log(`${PREFIX} Loading saved scripts`);
  try {
    const scripts = await (await getScriptRepository()).list();
    console.log(`${PREFIX} Loaded ${scripts.length} scripts`);
    return { scripts, failure: null };
  } catch (error) {
    console.error("Failed to get scripts from repository", error);
    // What the sidebar shows, read as the local library is: every action has an `_id` there too.
    return { scripts: listLocalScripts(), failure: { error } };
  }
}

export async function getSavedScripts(): Promise<Script[]> {
  return (await listSavedScripts()).scripts;
}

export async function saveScript(script: Script): Promise<void> {
  console.log(`${PREFIX} Saving script`, script.id, script.name);
  await (await getScriptRepository()).save(script);
  console.log(`${PREFIX} Saved script`, script.id);
}

export async function deleteScript(id: string): Promise<void> {
  console.log(`${PREFIX} Deleting script`, id);
  await (await getScriptRepository()).delete(id);
  console.log(`${PREFIX} Deleted script`, id);
}

export async function getFolders(): Promise<string[]> {
  console.log(`${PREFIX} Loading folders`);
  try {
    const folders = await (await getScriptRepository()).listFolders();
    console.log(`${PREFIX} Loaded ${folders.length} folders`);
    return folders;
  } catch (error) {
    console.error("Failed to get folders from repository", error);
    return readLocalFolders();
  }
}

export async function saveFolder(name: string): Promise<void> {
  console.log(`${PREFIX} Saving folder`, name);
  await (await getScriptRepository()).saveFolder(name);
  console.log(`${PREFIX} Saved folder`, name);
}

export async function deleteFolder(name: string): Promise<void> {
  console.log(`${PREFIX} Deleting folder`, name);
  await (await getScriptRepository()).deleteFolder(name);
  console.log(`${PREFIX} Deleted folder`, name);
}

export async function renameFolder(oldName: string, newName: string): Promise<void> {
  console.log(`${PREFIX} Renaming folder`, oldName, newName);
  await (await getScriptRepository()).renameFolder(oldName, newName);
  console.log(`${PREFIX} Renamed folder`, oldName, newName);
}
