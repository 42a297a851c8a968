// The library road against the real core: the legacy migration into the real database (also its
// retry after a partial pass, which leaves alone what an earlier pass settled), and the page on local storage when the core answers ping wrongly or
// when there is no shell at all.
import assert from "node:assert/strict";
import { describe, it } from "node:test";

import { callsOf, pageSuite, startHarness, waitFor } from "./fixture.mjs";

const openSuitePage = pageSuite();

const SCRIPTS = "keltrin.scripts";
const FOLDERS = "keltrin.folders";
const MIGRATED = "keltrin.migrated_to_sqlite";


const item = (app, key) => app.page.evaluate((name) => localStorage.getItem(name), key);

const legacyMacro = (id, fields = {}) => ({
  id,
  name: `legacy ${id}`,
  actions: [
    { _id: `${id}-a`, type: "KeyPress", data: "a" },
    { type: "Delay", data: 10 },
  ],
  loop_count: 2,
  trigger_mode: "one_shot",
  ...fields,
});

async function saveDetails(app, name) {
  await app.page.getByTitle("Edit Description").click();
  await app.page.getByPlaceholder("Macro Name").fill(name);
  await app.page.getByRole("button", { name: "Save Changes" }).click();
  await app.page.getByRole("dialog").waitFor({ state: "detached" });
}

describe("repository client", () => {
  it("migrates a legacy library into the core's database once, keeping the legacy keys", async () => {
    const harness = await startHarness();
    const legacy = [legacyMacro("m1", { folder: "Games" }), legacyMacro("m2")];
    const storage = { [SCRIPTS]: JSON.stringify(legacy), [FOLDERS]: JSON.stringify(["Games", "Work"]) };
    const app = await openSuitePage({ harness, storage });
    try {
      await waitFor(async () => (await item(app, MIGRATED)) === "true", { what: "the migration flag" });
      assert.deepEqual(await harness.call("list_folders"), ["Games", "Work"]);
      const library = await harness.call("list_scripts");
      assert.deepEqual(library.map((script) => script.id).sort(), ["m1", "m2"]);
      const m1 = library.find((script) => script.id === "m1");
      assert.equal(m1.folder, "Games");
      assert.equal(m1.actions[0]._id, "m1-a");
      assert.match(m1.actions[1]._id, /^[0-9a-f-]{36}$/, "an action without an id got one");
      assert.equal(await item(app, SCRIPTS), storage[SCRIPTS]);
      assert.equal(await item(app, FOLDERS), storage[FOLDERS]);

      // The next load finds the flag and saves nothing. Its migration runs from a timer set before
      // the start-up diagnostic's, with the same delay: by the reloaded page's diagnostic line it
      // has run. The first page's line is waited for before the reload, so that the count is sure.
      const diagnostics = () => app.consoleLines.filter((line) => line.startsWith("[diagnostic]")).length;
      await waitFor(() => diagnostics() === 1, { what: "the first page's start-up diagnostic" });
      const saves = () => app.calls.filter((call) => call.cmd === "save_script" || call.cmd === "save_folder").length;
      const before = saves();
      await app.page.reload();
      await waitFor(() => diagnostics() === 2, { what: "the reloaded page's start-up diagnostic" });
      assert.equal(saves(), before);
      assert.deepEqual(await app.violations(), []);
    } finally {
      await app.close();
      await harness.close();
    }
  });

  it("retries a partial migration without overwriting what the library already holds", async () => {
    const harness = await startHarness();
    // A first pass saved m1, which the user has edited since; m2 and the folder never arrived.
    const edited = legacyMacro("m1", { name: "edited since" });
    edited.actions[1]._id = "m1-b";
    await harness.call("save_script", { script: edited });
    const storage = { [SCRIPTS]: JSON.stringify([legacyMacro("m1"), legacyMacro("m2")]), [FOLDERS]: JSON.stringify(["Games"]) };
    const app = await openSuitePage({ harness, storage });
    try {
      await waitFor(async () => (await item(app, MIGRATED)) === "true", { what: "the migration flag" });
      const library = await harness.call("list_scripts");
      assert.deepEqual(library.map((script) => [script.id, script.name]).sort(), [["m1", "edited since"], ["m2", "legacy m2"]]);
      assert.deepEqual(await harness.call("list_folders"), ["Games"]);
      assert.deepEqual(callsOf(app, "save_script").map((call) => call.args.script.id), ["m2"]);
    } finally {
      await app.close();
      await harness.close();
    }
  });

  it("never saves again what a pass settled: a deleted macro stays deleted, a refused one is reported once", async () => {
    const harness = await startHarness();
    // The core always refuses a fractional delay; m2 meets a database that fails on the first load only.
    const unreadable = legacyMacro("bad", { actions: [{ _id: "bad-a", type: "Delay", data: 1.5 }] });
    const legacy = [legacyMacro("m1"), unreadable, legacyMacro("m2")];
    const storage = { [SCRIPTS]: JSON.stringify(legacy), [FOLDERS]: JSON.stringify(["Games"]) };
    let databaseFails = true;
    const answer = (cmd, args) =>
      databaseFails && cmd === "save_script" && args.script.id === "m2" ? { ok: false, error: "Database not initialized" } : undefined;
    const app = await openSuitePage({ harness, storage, answer });
    const sent = (id) => callsOf(app, "save_script").filter((call) => call.args.script.id === id).length;
    try {
      await app.page.getByText("1 macro from the earlier library could not be moved").waitFor();
      const refusal = callsOf(app, "save_script").find((call) => call.args.script.id === "bad").reply;
      assert.equal(refusal.ok, false);
      assert.match(refusal.error, /^invalid args `script` for command `save_script`: /);
      assert.equal(await item(app, MIGRATED), null, "m2 is still to move");
      assert.deepEqual((await harness.call("list_scripts")).map((script) => script.id), ["m1"]);

      // The user deletes the migrated macro and the folder; the next load moves m2 and nothing else.
      await harness.call("delete_script", { id: "m1" });
      await harness.call("delete_folder", { name: "Games" });
      databaseFails = false;
      await app.page.reload();
      await waitFor(async () => (await item(app, MIGRATED)) === "true", { what: "the migration flag" });
      assert.deepEqual((await harness.call("list_scripts")).map((script) => script.id), ["m2"]);
      assert.deepEqual(await harness.call("list_folders"), []);
      assert.deepEqual([sent("m1"), sent("bad"), sent("m2")], [1, 1, 2]);
      assert.equal(callsOf(app, "save_folder").length, 1);
      assert.equal(app.consoleLines.filter((line) => line.startsWith("Failed to migrate script")).length, 1);
      assert.equal(await item(app, SCRIPTS), storage[SCRIPTS]);
      assert.deepEqual(await app.violations(), []);
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
      await harness.close();
    }
  });

  it("uses local storage for the whole page when the core answers ping with anything else", async () => {
    const harness = await startHarness();
    const answer = (cmd) => (cmd === "ping" ? { ok: true, value: "nope" } : undefined);
    const app = await openSuitePage({ harness, answer });
    try {
      await saveDetails(app, "kept locally");
      const stored = await waitFor(async () => JSON.parse((await item(app, SCRIPTS)) ?? "null"), { what: "the local library" });
      assert.deepEqual(stored.map((script) => script.name), ["kept locally"]);
      assert.deepEqual(callsOf(app, "save_script"), []);
      assert.deepEqual(await harness.call("list_scripts"), []);
      assert.equal(await item(app, MIGRATED), null, "no migration without the core's library");
      assert.deepEqual(await app.violations(), []);
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
      await harness.close();
    }
  });

  it("runs in a plain browser on local storage", async () => {
    const app = await openSuitePage();
    try {
      await app.page.waitForFunction(() => document.title === "Keltrin v0.0.20");
      await saveDetails(app, "no shell");
      const stored = await waitFor(async () => JSON.parse((await item(app, SCRIPTS)) ?? "null"), { what: "the local library" });
      assert.deepEqual(stored.map((script) => script.name), ["no shell"]);
      assert.deepEqual(await app.violations(), []);
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });
});
