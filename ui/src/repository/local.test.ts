import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { makeMacro } from "../test/macros";
import type { Script } from "../types";
import { LocalStorageScriptRepository } from "./local";
import { FOLDERS_KEY, SCRIPTS_KEY, SCRIPT_SAVED_EVENT } from "./types";


const scripts = () => JSON.parse(localStorage.getItem(SCRIPTS_KEY) ?? "null");
const folders = () => JSON.parse(localStorage.getItem(FOLDERS_KEY) ?? "null");

let events: unknown[];
beforeEach(() => {
  localStorage.clear();
  events = [];
  window.addEventListener(SCRIPT_SAVED_EVENT, record);
});
afterEach(() => window.removeEventListener(SCRIPT_SAVED_EVENT, record));
const record = (event: Event) => events.push((event as CustomEvent).detail);

const repository = new LocalStorageScriptRepository();

function seed(list: Script[] | null, folderList: string[] | null) {
  if (list) localStorage.setItem(SCRIPTS_KEY, JSON.stringify(list));
  if (folderList) localStorage.setItem(FOLDERS_KEY, JSON.stringify(folderList));
}

describe("local library: macros", () => {
  it("saves a known id in its place, merging members, and a new id at the front", async () => {
    seed([makeMacro("a", { description: "kept", trigger_hotkey: "F5" }), makeMacro("b")], null);
    await repository.save({ ...makeMacro("b"), name: "renamed", trigger_hotkey: undefined, description: undefined } as Script);
    await repository.save({ id: "a", name: "A2", trigger_hotkey: undefined } as unknown as Script);
    await repository.save(makeMacro("c"));
    expect(scripts()).toEqual([
      makeMacro("c"),
      { ...makeMacro("a", { description: "kept" }), name: "A2" },
      { ...makeMacro("b"), name: "renamed" },
    ]);
    expect(events.map((detail) => (detail as Script).id)).toEqual(["b", "a", "c"]);
  });

  it("gets the first macro with the id, else fails naming it", async () => {
    seed([makeMacro("a", { name: "first" }), makeMacro("a", { name: "second" })], null);
    expect((await repository.get("a")).name).toBe("first");
    await expect(repository.get("zz")).rejects.toBe("Script with id zz not found");
  });

  it("lists and gets only what the page can show, each member of the wrong type at its default, the stored text untouched", async () => {
    const key = { _id: "k", type: "KeyPress", data: "a" };
    const odd = [
      { id: "n", name: 5, actions: [] },
      { id: "o", name: { a: 1 }, actions: [] },
      { ...makeMacro("d"), description: { a: 1 }, trigger_hotkey: 9, actions: [null, key] },
      "not a macro",
      makeMacro("ok"),
    ];
    localStorage.setItem(SCRIPTS_KEY, JSON.stringify(odd));
    const text = localStorage.getItem(SCRIPTS_KEY);
    expect(await repository.list()).toEqual([{ ...makeMacro("d"), actions: [key] }, makeMacro("ok")]);
    expect(await repository.get("d")).toEqual({ ...makeMacro("d"), actions: [key] });
    await expect(repository.get("n")).rejects.toBe("Script with id n not found");
    expect(localStorage.getItem(SCRIPTS_KEY)).toBe(text);
  });

  it("deletes every macro with the id and announces it", async () => {
    seed([makeMacro("a"), makeMacro("b"), makeMacro("a")], null);
    await repository.delete("a");
    expect(scripts()).toEqual([makeMacro("b")]);
    expect(events).toEqual([{ id: "a" }]);
  });

  it.each([
    ["absent", null, []],
    ["empty", "", []],
    ["not JSON", "{bad", []],
    ["JSON of another shape", '{"a":1}', []],
  ])("reads a key that is %s as an empty list", async (_name, text, expected) => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    if (text !== null) {
      localStorage.setItem(SCRIPTS_KEY, text);
      localStorage.setItem(FOLDERS_KEY, text);
    }
    expect(await repository.list()).toEqual(expected);
    expect(await repository.listFolders()).toEqual(expected);
    const logged = error.mock.calls.map((call) => call[0]);
    expect(logged).toEqual(text && text !== "" ? ["Failed to read scripts from localStorage", "Failed to read folders"] : []);
  });

  it("fails a write that the storage refuses, and says so", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const full = vi.spyOn(localStorage, "setItem").mockImplementation(() => {
      throw new Error("QuotaExceededError");
    });
    try {
      await expect(repository.save(makeMacro("a"))).rejects.toThrow("QuotaExceededError");
      await expect(repository.saveFolder("f")).rejects.toThrow("QuotaExceededError");
    } finally {
      full.mockRestore();
    }
    expect(error.mock.calls.map((call) => call[0])).toEqual(["Failed to write scripts to localStorage", "Failed to write folders"]);
    expect(events).toEqual([]);
  });
});

describe("local library: folders", () => {
  it("appends a new folder and ignores a known one, announcing neither", async () => {
    seed(null, ["x"]);
    await repository.saveFolder("y");
    await repository.saveFolder("x");
    expect(folders()).toEqual(["x", "y"]);
    expect(events).toEqual([]);
  });

  it("deletes a folder and takes its macros out of it", async () => {
    seed([makeMacro("a", { folder: "x" }), makeMacro("b", { folder: "y" })], ["x", "y"]);
    await repository.deleteFolder("x");
    expect(folders()).toEqual(["y"]);
    expect(scripts()).toEqual([makeMacro("a"), makeMacro("b", { folder: "y" })]);
    expect(scripts()[0]).not.toHaveProperty("folder");
    expect(events).toEqual([{ folderDeleted: "x" }]);
  });

  it.each([
    ["to the same name", "x", "x", null, ["x", "y"], "x"],
    ["of a name not in the list", "zz", "w", null, ["x", "y"], "x"],
    ["to a name that exists", "x", "y", 'Folder "y" already exists', ["x", "y"], "x"],
    ["to a new name", "x", "w", null, ["w", "y"], "w"],
  ])("renames %s", async (_name, from, to, failure, expectedFolders, expectedFolderOfA) => {
    seed([makeMacro("a", { folder: "x" }), makeMacro("b", { folder: "y" })], ["x", "y"]);
    const renamed = repository.renameFolder(from, to);
    if (failure) await expect(renamed).rejects.toBe(failure);
    else await renamed;
    expect(folders()).toEqual(expectedFolders);
    expect(scripts().map((script: Script) => script.folder)).toEqual([expectedFolderOfA, "y"]);
    expect(events).toEqual(expectedFolderOfA === "w" ? [{ folderRenamed: { oldName: "x", newName: "w" } }] : []);
  });
});
