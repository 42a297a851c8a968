import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { installFakeBridge, removeFakeBridge } from "../test/fakeBridge";
import { makeMacro } from "../test/macros";
import { INVALID_RESPONSE, NativeScriptRepository } from "./native";
import { SCRIPT_SAVED_EVENT } from "./types";

const macro = makeMacro("m", { name: "M", trigger_mode: "one_shot" });
let events: unknown[];
beforeEach(() => {
  events = [];
  window.addEventListener(SCRIPT_SAVED_EVENT, record);
});
afterEach(() => window.removeEventListener(SCRIPT_SAVED_EVENT, record));
const record = (event: Event) => events.push((event as CustomEvent).detail);
afterEach(removeFakeBridge);

const repository = new NativeScriptRepository();

describe("core library", () => {
  it.each([
    ["list", () => repository.list(), "list_scripts", {}, [macro], undefined],
    ["get", () => repository.get("m"), "get_script", { id: "m" }, macro, undefined],
    ["save", () => repository.save(macro), "save_script", { script: macro }, null, macro],
    ["delete", () => repository.delete("m"), "delete_script", { id: "m" }, null, { id: "m" }],
    ["listFolders", () => repository.listFolders(), "list_folders", {}, ["a", "b"], undefined],
    ["saveFolder", () => repository.saveFolder("f"), "save_folder", { name: "f" }, null, { folderCreated: "f" }],
    ["deleteFolder", () => repository.deleteFolder("f"), "delete_folder", { name: "f" }, null, { folderDeleted: "f" }],
    ["renameFolder", () => repository.renameFolder("o", "n"), "rename_folder", { oldName: "o", newName: "n" }, null, { folderRenamed: { oldName: "o", newName: "n" } }],
  ])("%s: its command, arguments, reply and event", async (_name, run, cmd, args, reply, event) => {
    vi.spyOn(console, "log").mockImplementation(() => {});
    const bridge = installFakeBridge(() => reply);
    const result = await run();
    expect(bridge.calls).toEqual([{ cmd, args }]);
    if (reply !== null) expect(result).toEqual(reply);
    const isWrite = reply === null;
    expect(events).toEqual(isWrite ? [event] : []);
  });

  it.each([
    ["a list with an element lacking actions", () => repository.list(), [macro, { id: "x", name: "x" }], "[script-repository] Invalid MacroScript[] received:"],
    ["a list holding null", () => repository.list(), [null], "[script-repository] Invalid MacroScript[] received:"],
    ["a list that is an object", () => repository.list(), { 0: macro }, "[script-repository] Invalid MacroScript[] received:"],
    ["a macro with a numeric id", () => repository.get("m"), { ...macro, id: 1 }, "[script-repository] Invalid MacroScript received:"],
    ["no macro", () => repository.get("m"), null, "[script-repository] Invalid MacroScript received:"],
    ["folders holding a number", () => repository.listFolders(), ["a", 1], "[script-repository] Invalid string[] received:"],
  ])("refuses %s", async (_name, run, reply, message) => {
    vi.spyOn(console, "log").mockImplementation(() => {});
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    installFakeBridge(() => reply);
    await expect(run()).rejects.toBe(INVALID_RESPONSE);
    expect(error.mock.calls).toEqual([[message, reply]]);
  });

  it("passes the core's refusal on unchanged and announces nothing", async () => {
    vi.spyOn(console, "log").mockImplementation(() => {});
    installFakeBridge(() => {
      throw "Database not initialized";
    });
    await expect(repository.save(macro)).rejects.toBe("Database not initialized");
    await expect(repository.renameFolder("a", "b")).rejects.toBe("Database not initialized");
    expect(events).toEqual([]);
  });
});
