// The library in the core's database, one core command per operation. Replies are checked before
// they reach the page, since a component that trusts a malformed list would break the sidebar.
import { coreLibrary } from "../shell";
import type { Script } from "../types";
import { announce, type ScriptRepository } from "./types";

const PREFIX = "[script-repository]";
export const INVALID_RESPONSE = "Invalid response from backend";

function isMacro(value: unknown): value is Script {
  if (typeof value !== "object" || value === null) return false;
  const record = value as Record<string, unknown>;
  return typeof record.id === "string" && typeof record.name === "string" && Array.isArray(record.actions);
}

function checked<T>(reply: unknown, passes: (reply: unknown) => reply is T, kind: string): T {
  if (!passes(reply)) {
    console.error(`${PREFIX} Invalid ${kind} received:`, reply);
    throw INVALID_RESPONSE;
  }
  return reply;
}

const isMacroList = (reply: unknown): reply is Script[] => Array.isArray(reply) && reply.every(isMacro);
const isTextList = (reply: unknown): reply is string[] => Array.isArray(reply) && reply.every((item) => typeof item === "string");

export class NativeScriptRepository implements ScriptRepository {
  async list(): Promise<Script[]> {
    console.log(`${PREFIX} list_scripts`);
    return checked(await coreLibrary.listScripts(), isMacroList, "MacroScript[]");
  }

  async get(id: string): Promise<Script> {
    console.log(`${PREFIX} get_script`, id);
    return checked(await coreLibrary.getScript(id), isMacro, "MacroScript");
  }

  async save(script: Script): Promise<void> {
    console.log(`${PREFIX} save_script`, script.id, script.name);
    await coreLibrary.saveScript(script);
    announce(script);
  }

  async delete(id: string): Promise<void> {
    console.log(`${PREFIX} delete_script`, id);
    await coreLibrary.deleteScript(id);
    announce({ id });
  }

  async listFolders(): Promise<string[]> {
    console.log(`${PREFIX} list_folders`);
    return checked(await coreLibrary.listFolders(), isTextList, "string[]");
  }

  async saveFolder(name: string): Promise<void> {
    console.log(`${PREFIX} save_folder`, name);
    await coreLibrary.saveFolder(name);
    announce({ folderCreated: name });
  }

  async deleteFolder(name: string): Promise<void> {
    console.log(`${PREFIX} delete_folder`, name);
    await coreLibrary.deleteFolder(name);
    announce({ folderDeleted: name });
  }

  async renameFolder(oldName: string, newName: string): Promise<void> {
    console.log(`${PREFIX} rename_folder`, oldName, newName);
    await coreLibrary.renameFolder(oldName, newName);
    announce({ folderRenamed: { oldName, newName } });
  }
}
