// The library in the core's database, one core command per operation. Replies are checked before
// they reach the page, since a component that trusts a malformed list would break the sidebar.
import { invoke } from "../shell";
import type { Script } from "../types";
import { announce, type ScriptRepository } from "./types";

const PREFIX = "[script-repository]";
export const INVALID_RESPONSE = "Invalid response from backend";

function isMacro(value: unknown): value is Script {
  if (typeof value !== "object" || value === null) return false;
  const record = value as Record<string, unknown>;
  return typeof record.id === "string" && typeof record.name === "string" && Array.isArray(record.actions);
}

function checked<T>(reply: unknown, passes: (reply: unknown) => boolean, kind: string): T {
  if (!passes(reply)) {
    console.error(`${PREFIX} Invalid ${kind} received:`, reply);
    throw INVALID_RESPONSE;
  }
  return reply as T;
}

const isMacroList = (reply: unknown) => Array.isArray(reply) && reply.every(isMacro);
const isTextList = (reply: unknown) => Array.isArray(reply) && reply.every((item) => typeof item === "string");

export class NativeScriptRepository implements ScriptRepository {
  async list(): Promise<Script[]> {
    console.log(`${PREFIX} list_scripts`);
    return checked<Script[]>(await invoke("list_scripts"), isMacroList, "MacroScript[]");
  }

  async get(id: string): Promise<Script> {
    console.log(`${PREFIX} get_script`, id);
    return checked<Script>(await invoke("get_script", { id }), isMacro, "MacroScript");
  }

  async save(script: Script): Promise<void> {
    console.log(`${PREFIX} save_script`, script.id, script.name);
    await invoke("save_script", { script });
    announce(script);
  }

  async delete(id: string): Promise<void> {
    console.log(`${PREFIX} delete_script`, id);
    await invoke("delete_script", { id });
    announce({ id });
  }

  async listFolders(): Promise<string[]> {
    console.log(`${PREFIX} list_folders`);
    return checked<string[]>(await invoke("list_folders"), isTextList, "string[]");
  }

  async saveFolder(name: string): Promise<void> {
    console.log(`${PREFIX} save_folder`, name);
    await invoke("save_folder", { name });
    announce({ folderCreated: name });
  }

  async deleteFolder(name: string): Promise<void> {
    console.log(`${PREFIX} delete_folder`, name);
    await invoke("delete_folder", { name });
    announce({ folderDeleted: name });
  }

  async renameFolder(oldName: string, newName: string): Promise<void> {
    console.log(`${PREFIX} rename_folder`, oldName, newName);
    await invoke("rename_folder", { oldName, newName });
    announce({ folderRenamed: { oldName, newName } });
  }
}
