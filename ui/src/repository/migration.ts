// The one-time move of the library that earlier versions kept in local storage into the core's
// database. The legacy keys are never changed.
//
// A pass may end early or meet a database that fails, so the move can take several page loads.
// What a pass has settled is kept under its own key beside the legacy ones: every folder (by name)
// and macro (by id) that was saved, that the database already held, or that the core refused for
// its content. A later pass never touches a settled item again, so a migrated macro that the user
// has edited or deleted since stays as the user left it, and a refused one is reported once. The
// flag is written once nothing is left that a later try could still move; the bookkeeping then
// goes.
import { toast } from "../components/ui/toaster";
import { isInShell } from "../shell";
import { getScriptRepository } from "./choose";
import { legacyScripts } from "./facade";
import { readLocalFolders } from "./local";
import { NativeScriptRepository } from "./native";
import { MIGRATED_KEY, MIGRATION_SETTLED_KEY } from "./types";

export const MIGRATION_DELAY_MS = 1000;

interface Settled {
  folders: Set<string>;
  scripts: Set<string>;
}

const textList = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((item): item is string => typeof item === "string") : [];

/** What earlier passes settled; anything unreadable counts as nothing settled yet. */
function readSettled(): Settled {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(MIGRATION_SETTLED_KEY) ?? "null");
    const record = typeof parsed === "object" && parsed !== null ? (parsed as Record<string, unknown>) : {};
    return { folders: new Set(textList(record.folders)), scripts: new Set(textList(record.scripts)) };
  } catch {
    return { folders: new Set(), scripts: new Set() };
  }
}

function writeSettled(settled: Settled): void {
  localStorage.setItem(MIGRATION_SETTLED_KEY, JSON.stringify({ folders: [...settled.folders], scripts: [...settled.scripts] }));
}

// The core refuses an argument it cannot read before it touches the database, naming the argument,
// a message too long to read at all, and the window's bridge a message that is no JSON it can read
// (half of a surrogate pair in a text); none of these answers changes on a later try.
const CONTENT_REFUSALS = ["invalid args ", "message refused: ", "a bridge message must be JSON: "];

function refusedForContent(error: unknown): boolean {
  return typeof error === "string" && CONTENT_REFUSALS.some((start) => error.startsWith(start));
}

interface Pass<T> {
  items: T[];
  key: (item: T) => string;
  /** The keys settled so far, this pass's included. */
  settled: Set<string>;
  /** The keys the database already holds. */
  held: Set<string>;
  save: (item: T) => Promise<void>;
  /** Writes the refusal of an item's content to the console. */
  refused: (item: T, error: unknown) => void;
}

/**
 * Moves every item that is not settled yet, in order, one after the other; `onSettled` follows
 * each item settled. Yields how many the core refused for their content and whether any failed
 * otherwise (a later pass tries those again).
 */
async function movePass<T>(pass: Pass<T>, onSettled: () => void): Promise<{ refused: number; retryLeft: boolean }> {
  let refused = 0;
  let retryLeft = false;
  for (const item of pass.items) {
    const key = pass.key(item);
    if (pass.settled.has(key)) continue;
    if (!pass.held.has(key)) {
      try {
        await pass.save(item);
      } catch (error) {
        if (!refusedForContent(error)) {
          retryLeft = true;
          continue;
        }
        pass.refused(item, error);
        refused++;
      }
    }
    pass.settled.add(key);
    onSettled();
  }
  return { refused, retryLeft };
}

const counted = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

/** Tells the user how many legacy items the core refused; nothing when there are none. */
function reportRefused(folders: number, scripts: number): void {
  if (folders + scripts === 0) return;
  const what = [scripts && counted(scripts, "macro", "macros"), folders && counted(folders, "folder", "folders")]
    .filter(Boolean)
    .join(" and ");
  toast.error(`${what} from the earlier library could not be moved`, {
    description: "Their content cannot be read; the console names each.",
  });
}

export async function migrateLegacyData(): Promise<void> {
  try {
    if (!isInShell()) return;
    const repository = await getScriptRepository();
    if (!(repository instanceof NativeScriptRepository)) return;
    if (localStorage.getItem(MIGRATED_KEY)) return;

    const folders = readLocalFolders();
    const scripts = legacyScripts();
    const settled = readSettled();
    const keep = () => writeSettled(settled);

    const folderPass = await movePass(
      {
        items: folders,
        key: (folder) => folder,
        settled: settled.folders,
        held: new Set(await repository.listFolders()),
        save: (folder) => repository.saveFolder(folder),
        refused: (folder, error) => console.error("Failed to migrate folder", folder, error),
      },
      keep,
    );
    const scriptPass = await movePass(
      {
        items: scripts,
        key: (script) => script.id,
        settled: settled.scripts,
        held: new Set((await repository.list()).map((script) => script.id)),
        save: (script) => repository.save(script),
        refused: (script, error) => console.error("Failed to migrate script", script.id, script.name, error),
      },
      keep,
    );

    if (!folderPass.retryLeft && !scriptPass.retryLeft) {
      localStorage.setItem(MIGRATED_KEY, "true");
      localStorage.removeItem(MIGRATION_SETTLED_KEY);
    }
    console.log(`Migrated ${scripts.length} scripts and ${folders.length} folders to SQLite`);
    reportRefused(folderPass.refused, scriptPass.refused);
  } catch (error) {
    console.error("Failed to migrate legacy data", error);
  }
}

let scheduled = false;

/** Schedules the migration once per page, a second after the first call (the page's entry makes it as it loads). */
export function scheduleLegacyMigration(): void {
  if (scheduled) return;
  scheduled = true;
  setTimeout(() => void migrateLegacyData(), MIGRATION_DELAY_MS);
}
