// The library in the web view's local storage, for a page that cannot reach the core. It holds no
// state of its own: each operation reads its keys, changes them and writes them back without
// yielding in between, so overlapping operations never see each other half done.
import { readScript } from "../records";
import type { Script } from "../types";
import { announce, FOLDERS_KEY, SCRIPTS_KEY, type ScriptRepository } from "./types";

function readArray<T>(key: string, failure: string): T[] {
  try {
    const text = localStorage.getItem(key);
    if (!text) return [];
    const parsed: unknown = JSON.parse(text);
    // Valid JSON of another shape is as unreadable as broken text.
    if (!Array.isArray(parsed)) throw new Error(`${key} does not hold an array`);
    return parsed as T[];
  } catch (error) {
    console.error(failure, error);
    return [];
  }
}

function writeArray(key: string, value: unknown[], failure: string): void {
  try {
    localStorage.setItem(key, JSON.stringify(value));
  } catch (error) {
    console.error(failure, error);
    throw error;
  }
}

export const readLocalScripts = () => readArray<Script>(SCRIPTS_KEY, "Failed to read scripts from localStorage");
export const readLocalFolders = () => readArray<string>(FOLDERS_KEY, "Failed to read folders");
/**
 * The stored macros as the page can show them (read as `readScript` reads them): one that cannot
 * be read at all is left out, so no stored value can stop the sidebar from drawing. The stored text
 * stays as it is.
 */
export const listLocalScripts = () => readLocalScripts().flatMap((script) => readScript(script) ?? []);
const writeScripts = (scripts: Script[]) => writeArray(SCRIPTS_KEY, scripts, "Failed to write scripts to localStorage");
const writeFolders = (folders: string[]) => writeArray(FOLDERS_KEY, folders, "Failed to write folders");

export class LocalStorageScriptRepository implements ScriptRepository {
  async list(): Promise<Script[]> {
    return listLocalScripts();
  }

  async get(id: string): Promise<Script> {
    const found = listLocalScripts().find((script) => script.id === id);
    if (!found) throw `Script with id ${id} not found`;
    return found;
  }

  async save(script: Script): Promise<void> {
    const scripts = readLocalScripts();
    const at = scripts.findIndex((stored) => stored.id === script.id);
    if (at >= 0) {
      // Every member the given macro carries wins, also one set to undefined (a cleared trigger),
      // which JSON then leaves out; members only the stored one has survive.
      scripts[at] = { ...scripts[at], ...script, id: scripts[at].id };
    } else {
      scripts.unshift(script);
    }
    writeScripts(scripts);
    announce(script);
  }

  async delete(id: string): Promise<void> {
    writeScripts(readLocalScripts().filter((script) => script.id !== id));
    announce({ id });
  }

  async listFolders(): Promise<string[]> {
    return readLocalFolders();
  }

  async saveFolder(name: string): Promise<void> {
    const folders = readLocalFolders();
    if (folders.includes(name)) return;
    folders.push(name);
    writeFolders(folders);
  }

  async deleteFolder(name: string): Promise<void> {
    const folders = readLocalFolders().filter((folder) => folder !== name);
    const scripts = readLocalScripts().map((script) => {
      if (script.folder !== name) return script;
      const { folder: _dropped, ...rest } = script;
      return rest as Script;
    });
    writeFolders(folders);
    writeScripts(scripts);
    announce({ folderDeleted: name });
  }

  async renameFolder(oldName: string, newName: string): Promise<void> {
    if (oldName === newName) return;
    const folders = readLocalFolders();
    const at = folders.indexOf(oldName);
    if (at < 0) return;
    if (folders.includes(newName)) throw `Folder "${newName}" already exists`;
    folders[at] = newName;
    const scripts = readLocalScripts().map((script) =>
      script.folder === oldName ? { ...script, folder: newName } : script,
    );
    writeFolders(folders);
    writeScripts(scripts);
    announce({ folderRenamed: { oldName, newName } });
  }
}
