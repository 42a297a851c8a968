// Picks the library for this page once: the core's when the shell's core answers ping with "pong",
// else local storage for the rest of the page.
import { isInShell, ping } from "../shell";
import { LocalStorageScriptRepository } from "./local";
import { NativeScriptRepository } from "./native";
import type { ScriptRepository } from "./types";

const PREFIX = "[script-repository]";

let choice: Promise<ScriptRepository> | undefined;

async function choose(): Promise<ScriptRepository> {
  if (!isInShell()) {
    console.log(`${PREFIX} Using localStorage repository`);
    return new LocalStorageScriptRepository();
  }
  try {
    const reply = await ping();
    if (reply === "pong") return new NativeScriptRepository();
    console.warn(`${PREFIX} Ping returned unexpected result:`, reply);
    throw new Error(`unexpected ping reply: ${JSON.stringify(reply)}`);
  } catch (error) {
    console.error(`${PREFIX} Ping failed, falling back to localStorage:`, error);
    return new LocalStorageScriptRepository();
  }
}

/**
 * The repository for this page; never fails. Callers that ask before the first choice is made
 * share its one ping, so the page cannot end up with two different choices.
 */
export function getScriptRepository(): Promise<ScriptRepository> {
  choice ??= choose();
  return choice;
}

/** Forgets the choice, as a new page load would (tests only). */
export function resetScriptRepositoryForTests(): void {
  choice = undefined;
}
