// How the sidebar arranges the library: one group per folder, then the macros outside any folder.
import type { Script } from "../types";

export interface FolderGroup {
  name: string;
  scripts: Script[];
}

export interface LibraryLayout {
  folders: FolderGroup[];
  noFolder: Script[];
}

/** The folder a macro is shown under, or null for the no-folder area (absent, null and "" alike). */
export function shownFolder(script: Script): string | null {
  return typeof script.folder === "string" && script.folder !== "" ? script.folder : null;
}

const byName = (a: Script, b: Script) => a.name.localeCompare(b.name);

/**
 * The listed folders in UTF-16 code-unit order (the core lists them in byte order, which differs
 * for non-ASCII names), then the folders only macros name, in the order the macro list first names
 * them, so a macro whose folder row is missing is still shown. Macros in each group by the web
 * view's locale-aware comparison.
 */
export function arrangeLibrary(scripts: readonly Script[], folders: readonly string[]): LibraryLayout {
  const groups = new Map<string, FolderGroup>();
  for (const name of [...folders].sort()) {
    if (!groups.has(name)) groups.set(name, { name, scripts: [] });
  }
  const noFolder: Script[] = [];
  for (const script of scripts) {
    const folder = shownFolder(script);
    if (folder === null) {
      noFolder.push(script);
      continue;
    }
    let group = groups.get(folder);
    if (!group) {
      group = { name: folder, scripts: [] };
      groups.set(folder, group);
    }
    group.scripts.push(script);
  }
  for (const group of groups.values()) group.scripts.sort(byName);
  return { folders: [...groups.values()], noFolder: noFolder.sort(byName) };
}
