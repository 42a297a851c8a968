import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { toast } from "../components/ui/toaster";
import { installFakeBridge, removeFakeBridge, type Answer } from "../test/fakeBridge";
import { loadAfresh } from "../test/loading";
import { makeMacro } from "../test/macros";
import type { Script } from "../types";
import { getScriptRepository, resetScriptRepositoryForTests } from "./choose";
import { getFolders, getSavedScripts, saveScript } from "./facade";
import { LocalStorageScriptRepository } from "./local";
import { migrateLegacyData } from "./migration";
import { NativeScriptRepository } from "./native";
import { FOLDERS_KEY, MIGRATED_KEY, MIGRATION_SETTLED_KEY, SCRIPTS_KEY } from "./types";

const macro = (id: string, fields: Partial<Script> = {}) => makeMacro(id, { actions: [{ _id: `${id}-1`, type: "Delay", data: 5 }], ...fields });

let log: ReturnType<typeof vi.spyOn>;
let warn: ReturnType<typeof vi.spyOn>;
let error: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  localStorage.clear();
  resetScriptRepositoryForTests();
  log = vi.spyOn(console, "log").mockImplementation(() => {});
  warn = vi.spyOn(console, "warn").mockImplementation(() => {});
  error = vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(removeFakeBridge);

const messages = (spy: ReturnType<typeof vi.spyOn>) => spy.mock.calls.map((call: unknown[]) => call[0]);

describe("choosing the library", () => {
  it.each([
    ["no bridge", undefined, LocalStorageScriptRepository, "log", "[script-repository] Using localStorage repository"],
    ["ping answered pong", () => "pong", NativeScriptRepository, undefined, undefined],
    ["ping answered otherwise", () => "nope", LocalStorageScriptRepository, "warn", "[script-repository] Ping returned unexpected result:"],
    [
      "ping refused",
      () => {
        throw "Command ping not found";
      },
      LocalStorageScriptRepository,
      "error",
      "[script-repository] Ping failed, falling back to localStorage:",
    ],
  ])("with %s", async (_name, ping, kind, channel, message) => {
    if (ping) installFakeBridge((cmd) => (cmd === "ping" ? ping() : null));
    const [first, second] = await Promise.all([getScriptRepository(), getScriptRepository()]);
    expect(first).toBeInstanceOf(kind);
    expect(second).toBe(first);
    expect(await getScriptRepository()).toBe(first);
    if (channel) expect(messages({ log, warn, error }[channel]!)).toContain(message);
    if (ping === undefined || kind === NativeScriptRepository) expect(messages(error)).toEqual([]);
  });
});

describe("the facade", () => {
  it("falls back to the legacy library with action ids filled in when the core's list is malformed", async () => {
    const legacy = [{ ...macro("old"), actions: [{ type: "Delay", data: 1 }, { _id: "keep", type: "Delay", data: 2 }] }];
    localStorage.setItem(SCRIPTS_KEY, JSON.stringify(legacy));
    localStorage.setItem(FOLDERS_KEY, JSON.stringify(["Legacy"]));
    const stored = localStorage.getItem(SCRIPTS_KEY);
    installFakeBridge((cmd) => {
      if (cmd === "ping") return "pong";
      if (cmd === "list_scripts") return [{ id: "x", name: "no actions" }];
      if (cmd === "list_folders") throw "Database not initialized";
    });
    const scripts = await getSavedScripts();
    expect(scripts.map((script) => script.id)).toEqual(["old"]);
    expect(scripts[0].actions[0]._id).toMatch(/^[0-9a-f-]{36}$/);
    expect(scripts[0].actions[1]._id).toBe("keep");
    expect(localStorage.getItem(SCRIPTS_KEY)).toBe(stored);
    expect(await getFolders()).toEqual(["Legacy"]);
    expect(messages(error)).toEqual(expect.arrayContaining(["Failed to get scripts from repository", "Failed to get folders from repository"]));
  });

  it("passes a failed save on to its caller", async () => {
    installFakeBridge((cmd) => {
      if (cmd === "ping") return "pong";
      if (cmd === "save_script") throw "Database not initialized";
    });
    await expect(saveScript(macro("a"))).rejects.toBe("Database not initialized");
  });
});

// The core's answer to a macro it cannot read: a fractional delay.
const UNREADABLE = "invalid args `script` for command `save_script`: invalid type: floating point `1.5`, expected u64";

// A core library in memory, answering as the core does; `failing` makes chosen saves fail as a
// database would, `unreadable` makes chosen macros fail as their content would.
function fakeCore(failing: { scripts?: Set<string>; folders?: Set<string>; unreadable?: Map<string, unknown> } = {}) {
  const library = { scripts: new Map<string, Script>(), folders: [] as string[] };
  const answer: Answer = (cmd, args) => {
    switch (cmd) {
      case "ping":
        return "pong";
      case "list_scripts":
        return [...library.scripts.values()];
      case "list_folders":
        return [...library.folders];
      case "save_folder": {
        const name = args.name as string;
        if (failing.folders?.has(name)) throw "Database not initialized";
        if (library.folders.includes(name)) throw `Folder '${name}' already exists`;
        library.folders.push(name);
        return null;
      }
      case "save_script": {
        const script = args.script as Script;
        if (failing.unreadable?.has(script.id)) throw failing.unreadable.get(script.id);
        if (failing.scripts?.has(script.id)) throw "Database not initialized";
        library.scripts.set(script.id, structuredClone(script));
        return null;
      }
    }
    return null;
  };
  return { library, answer };
}

const saveCalls = (calls: { cmd: string; args: Record<string, unknown> }[]) =>
  calls.filter((call) => call.cmd === "save_folder" || call.cmd === "save_script").map((call) => [call.cmd, (call.args.name as string) ?? (call.args.script as Script).id]);

describe("the legacy migration", () => {
  it("with no legacy keys writes the flag and the line with both numbers 0", async () => {
    installFakeBridge(fakeCore().answer);
    await migrateLegacyData();
    expect(localStorage.getItem(MIGRATED_KEY)).toBe("true");
    expect(messages(log)).toContain("Migrated 0 scripts and 0 folders to SQLite");
  });

  it.each([["false"], ["true"], ["yes"]])("does nothing when the flag holds %j", async (flag) => {
    localStorage.setItem(SCRIPTS_KEY, JSON.stringify([macro("a")]));
    localStorage.setItem(MIGRATED_KEY, flag);
    const bridge = installFakeBridge(fakeCore().answer);
    await migrateLegacyData();
    expect(saveCalls(bridge.calls)).toEqual([]);
  });

  it("does nothing on local storage", async () => {
    localStorage.setItem(SCRIPTS_KEY, JSON.stringify([macro("a")]));
    installFakeBridge(() => "nope");
    await migrateLegacyData();
    expect(localStorage.getItem(MIGRATED_KEY)).toBeNull();
  });

  it("saves folders then macros in stored order, and keeps the legacy keys", async () => {
    localStorage.setItem(FOLDERS_KEY, JSON.stringify(["f1", "f2"]));
    localStorage.setItem(SCRIPTS_KEY, JSON.stringify([macro("b", { folder: "f2" }), { ...macro("a"), actions: [{ type: "Delay", data: 1 }] }]));
    const before = [localStorage.getItem(FOLDERS_KEY), localStorage.getItem(SCRIPTS_KEY)];
    const core = fakeCore();
    const bridge = installFakeBridge(core.answer);
    await migrateLegacyData();
    expect(saveCalls(bridge.calls)).toEqual([
      ["save_folder", "f1"],
      ["save_folder", "f2"],
      ["save_script", "b"],
      ["save_script", "a"],
    ]);
    expect(core.library.scripts.get("a")!.actions[0]._id).toMatch(/^[0-9a-f-]{36}$/);
    expect([localStorage.getItem(FOLDERS_KEY), localStorage.getItem(SCRIPTS_KEY)]).toEqual(before);
    expect(localStorage.getItem(MIGRATED_KEY)).toBe("true");
    expect(messages(log)).toContain("Migrated 2 scripts and 2 folders to SQLite");
  });

  it("leaves the flag unset after a partly failing pass, and its retry touches nothing settled before", async () => {
    vi.spyOn(toast, "error");
    localStorage.setItem(FOLDERS_KEY, JSON.stringify(["f1", "f2"]));
    localStorage.setItem(SCRIPTS_KEY, JSON.stringify([macro("a"), macro("b"), macro("bad"), macro("c")]));
    const failing = { scripts: new Set(["b"]), folders: new Set(["f2"]), unreadable: new Map([["bad", UNREADABLE]]) };
    const core = fakeCore(failing);
    let bridge = installFakeBridge(core.answer);
    await migrateLegacyData();
    expect(saveCalls(bridge.calls)).toEqual([
      ["save_folder", "f1"],
      ["save_folder", "f2"],
      ["save_script", "a"],
      ["save_script", "b"],
      ["save_script", "bad"],
      ["save_script", "c"],
    ]);
    expect(localStorage.getItem(MIGRATED_KEY)).toBeNull();
    expect(messages(log)).toContain("Migrated 4 scripts and 2 folders to SQLite");
    expect(error.mock.calls.filter((call: unknown[]) => call[0] === "Failed to migrate script")).toEqual([
      ["Failed to migrate script", "bad", "macro bad", UNREADABLE],
    ]);
    expect(toast.error).toHaveBeenCalledTimes(1);
    expect(toast.error).toHaveBeenCalledWith("1 macro from the earlier library could not be moved", expect.anything());

    // Before the next start the user edits one migrated macro and deletes another and a folder;
    // the retry must undo none of that, and must neither send nor report the refused macro again.
    core.library.scripts.set("a", macro("a", { name: "edited since" }));
    core.library.scripts.delete("c");
    core.library.folders.splice(core.library.folders.indexOf("f1"), 1);
    failing.scripts.clear();
    failing.folders.clear();
    error.mockClear();
    resetScriptRepositoryForTests();
    bridge = installFakeBridge(core.answer);
    await migrateLegacyData();
    expect(saveCalls(bridge.calls)).toEqual([
      ["save_folder", "f2"],
      ["save_script", "b"],
    ]);
    expect(core.library.scripts.get("a")!.name).toBe("edited since");
    expect([...core.library.scripts.keys()].sort()).toEqual(["a", "b"]);
    expect(core.library.folders).toEqual(["f2"]);
    expect(localStorage.getItem(MIGRATED_KEY)).toBe("true");
    expect(localStorage.getItem(MIGRATION_SETTLED_KEY)).toBeNull();
    expect(messages(error)).toEqual([]);
    expect(toast.error).toHaveBeenCalledTimes(1);
  });

  it.each<[string, boolean, unknown]>([
    ["a macro it cannot read", true, UNREADABLE],
    ["a message too long to read", true, "message refused: one message may hold at most 16777216 bytes (16 MiB)"],
    ["a message the bridge cannot read", true, "a bridge message must be JSON: unexpected end of hex escape at line 1 column 62"],
    ["a database that is not open", false, "Database not initialized"],
    ["a failure of another kind", false, new Error("bridge gone")],
  ])("takes a failure for %s as final: %s", async (_name, final, refusal) => {
    vi.spyOn(toast, "error");
    localStorage.setItem(FOLDERS_KEY, JSON.stringify(["f"]));
    localStorage.setItem(SCRIPTS_KEY, JSON.stringify([macro("x"), macro("y")]));
    const core = fakeCore({ unreadable: new Map([["x", refusal]]) });
    installFakeBridge(core.answer);
    await migrateLegacyData();
    expect([...core.library.scripts.keys()]).toEqual(["y"]);
    expect(localStorage.getItem(MIGRATED_KEY)).toBe(final ? "true" : null);
    expect(JSON.parse(localStorage.getItem(MIGRATION_SETTLED_KEY) ?? "null")).toEqual(final ? null : { folders: ["f"], scripts: ["y"] });
    expect(messages(error).filter((text: unknown) => text === "Failed to migrate script")).toHaveLength(final ? 1 : 0);
    expect(toast.error).toHaveBeenCalledTimes(final ? 1 : 0);
  });

  it("names refused macros and folders in one toast", async () => {
    vi.spyOn(toast, "error");
    localStorage.setItem(FOLDERS_KEY, JSON.stringify([7]));
    localStorage.setItem(SCRIPTS_KEY, JSON.stringify([macro("x"), macro("y")]));
    const core = fakeCore({ unreadable: new Map([["x", UNREADABLE], ["y", UNREADABLE]]) });
    const answer: Answer = (cmd, args) => {
      if (cmd === "save_folder" && typeof args.name !== "string") {
        throw "invalid args `name` for command `save_folder`: invalid type: integer `7`, expected a string";
      }
      return core.answer(cmd, args);
    };
    installFakeBridge(answer);
    await migrateLegacyData();
    expect(toast.error).toHaveBeenCalledWith("2 macros and 1 folder from the earlier library could not be moved", {
      description: "Their content cannot be read; the console names each.",
    });
    expect(localStorage.getItem(MIGRATED_KEY)).toBe("true");
  });

  it("leaves the flag unset and says so when the library cannot be listed", async () => {
    localStorage.setItem(SCRIPTS_KEY, JSON.stringify([macro("a")]));
    installFakeBridge((cmd) => {
      if (cmd === "ping") return "pong";
      throw "Database not initialized";
    });
    await migrateLegacyData();
    expect(localStorage.getItem(MIGRATED_KEY)).toBeNull();
    expect(messages(error)).toContain("Failed to migrate legacy data");
  });
});

describe("the migration's schedule", () => {
  it("loading the library builds no store: no page listener, no read of local storage", async () => {
    const { listeners, reads } = await loadAfresh(() => import("./index"));
    expect(listeners).toEqual([]);
    expect(reads).toEqual([]);
  });

  it("is not started by loading the facade, and runs once, a second after it is scheduled", async () => {
    vi.useFakeTimers();
    try {
      vi.resetModules();
      const bridge = installFakeBridge(fakeCore().answer);
      const facade = await import("./index");
      await vi.advanceTimersByTimeAsync(5000);
      expect(bridge.calls).toEqual([]);
      facade.scheduleLegacyMigration();
      facade.scheduleLegacyMigration();
      await vi.advanceTimersByTimeAsync(999);
      expect(bridge.calls).toEqual([]);
      await vi.advanceTimersByTimeAsync(1);
      await vi.waitFor(() => expect(localStorage.getItem(MIGRATED_KEY)).toBe("true"));
      expect(bridge.calls.map((call) => call.cmd)).toEqual(["ping", "list_folders", "list_scripts"]);
    } finally {
      vi.useRealTimers();
    }
  });
});
