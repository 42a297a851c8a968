// Values the page did not write itself, against the real core: import files whose members have the
// wrong types or texts the core cannot read, a stored open macro and a local library of the wrong
// shape (none may stop the page from drawing), a library file the core cannot open (the user must
// hear of it), and a persisted state larger than local storage allows (the settings must survive a
// reload).
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { mkdtempSync, readFileSync, rmSync, truncateSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, it } from "node:test";

import { callsOf, pageSuite, startHarness, waitFor } from "./fixture.mjs";

const openSuitePage = pageSuite();
const { withPage } = openSuitePage;

const STORE_KEY = "keltrin-store-guest";
const storedState = (page) => page.evaluate((key) => JSON.parse(localStorage.getItem(key) ?? "null"), STORE_KEY);
const headerName = (page) => page.locator("header span.font-medium");
const macroRow = (page, id) => page.locator(`[data-macro-id="${id}"]`);
const hotkeyField = (page) => page.locator("section", { has: page.getByRole("heading", { name: "Default Actions Hotkey" }) }).getByRole("button");

/**
 * The text of the first toast holding `text` that shows after `action`: looked for from before the
 * action on, since a toast goes after a few seconds.
 */
async function toastAfter(page, text, action) {
  const shown = page.locator("[data-sonner-toast]", { hasText: text }).first().textContent();
  shown.catch(() => {}); // a failure is seen where it is awaited
  await action();
  return shown;
}

async function importFile(page, text) {
  const choosing = page.waitForEvent("filechooser");
  const add = page.getByRole("button", { name: "Add New" });
  await add.hover();
  await add.click();
  await page.getByRole("menuitem", { name: "Import Macro", exact: true }).click();
  await (await choosing).setFiles({ name: "macro.json", mimeType: "application/json", buffer: Buffer.from(text) });
}

describe("values of the wrong shape", () => {
  it("import refuses members of the wrong type and unreadable text with a readable reason, saving nothing", () =>
    withPage({}, async (app, harness) => {
      const { page } = app;
      await page.locator("[data-no-folder-area]").waitFor();
      const files = [
        ['{"name":"x","description":{"a":1},"actions":[]}', "Invalid macro format: description is not a text"],
        ['{"name":{"a":1},"actions":[]}', "Invalid macro format: missing name or actions"],
        ['{"name":"x","actions":[null]}', "Invalid macro format: action 1 is not an object"],
        ['{"name":"x","actions":[{"type":"KeyPress","data":"\\ud83d"}]}', "Invalid macro format: action 1 holds text that is not valid Unicode"],
      ];
      for (const [text, reason] of files) {
        const shown = await toastAfter(page, reason, () => importFile(page, text));
        assert.ok(shown.includes("Import failed"), `the refusal of ${text} is an import failure`);
      }
      assert.deepEqual(callsOf(app, "save_script"), []);
      assert.deepEqual(await harness.call("list_scripts"), []);
      assert.ok(!app.consoleLines.some((line) => line.includes("Cannot read properties")));
      assert.equal(await headerName(page).textContent(), "New Macro");
    }));

  it("a stored open macro with members of the wrong type opens with each at its default, at every start", () => {
    const stored = {
      id: "r1",
      name: "Restored",
      description: { a: 1 },
      trigger_hotkey: 5,
      actions: [null, { _id: "k", type: "KeyPress", data: "q" }, { _id: "d", type: "Delay", data: "5" }],
      loop_count: 1,
      trigger_mode: "hold_loop",
    };
    const storage = { [STORE_KEY]: JSON.stringify({ state: { activeScript: stored }, version: 0 }) };
    return withPage({ storage }, async (app) => {
      const { page } = app;
      const read = { id: "r1", name: "Restored", actions: [{ _id: "k", type: "KeyPress", data: "q" }], loop_count: 1, trigger_mode: "hold_loop" };
      for (const start of [1, 2]) {
        const before = callsOf(app, "set_active_macro").length;
        if (start === 2) await page.reload();
        const sync = await waitFor(() => callsOf(app, "set_active_macro").slice(before).find((call) => call.reply), { what: `the first sync of start ${start}` });
        assert.deepEqual(sync.args.script, read);
        assert.equal(sync.args.combo, "F9", "a trigger that is no text leaves the default trigger");
        assert.deepEqual(sync.reply, { ok: true, value: null }, "the core takes the macro as read");
        await page.locator("[data-action-row]").first().waitFor();
        assert.equal(await headerName(page).textContent(), "Restored");
        assert.deepEqual(await page.locator("[data-action-row]").allTextContents(), ["1KeyPress [q]"]);
      }
    });
  });

  it("a local library entry of the wrong shape leaves the sidebar drawing the others", () => {
    const library = [
      { id: "n", name: 5, actions: [] },
      { id: "o", name: "Odd", description: { a: 1 }, actions: [null], loop_count: 1, trigger_mode: "hold_loop" },
      { id: "f", name: "Fine", actions: [], loop_count: 1, trigger_mode: "hold_loop" },
    ];
    return withPage({ harness: null, storage: { "keltrin.scripts": JSON.stringify(library) } }, async ({ page }) => {
      await macroRow(page, "f").waitFor();
      assert.deepEqual(await page.locator("[data-macro-id]").evaluateAll((rows) => rows.map((row) => row.dataset.macroId)), ["f", "o"]);
      await macroRow(page, "o").getByText("Odd").click();
      await page.waitForFunction(() => document.querySelector("header span.font-medium")?.textContent === "Odd");
      await page.getByText("No actions yet").waitFor();
    });
  });
});

// Library files the core cannot open, each in a data folder of its own.
const unreadableLibraries = [
  [
    "random bytes",
    async () => {
      const dir = mkdtempSync(join(tmpdir(), "keltrin-e2e-"));
      writeFileSync(join(dir, "keltrin.db"), randomBytes(8192));
      return dir;
    },
  ],
  [
    "a library cut short",
    async () => {
      const dir = mkdtempSync(join(tmpdir(), "keltrin-e2e-"));
      const made = await startHarness({ dataDir: dir });
      await made.call("save_script", { script: { id: "m", name: "Mine", actions: [], loop_count: 1, trigger_mode: "hold_loop" } });
      await made.close();
      // The main file alone, without the log its last writes are in, and only its header.
      for (const log of ["keltrin.db-wal", "keltrin.db-shm"]) rmSync(join(dir, log), { force: true });
      truncateSync(join(dir, "keltrin.db"), 100);
      return dir;
    },
  ],
];

describe("a library the core cannot open", () => {
  for (const [name, prepare] of unreadableLibraries) {
    it(`with ${name}, the empty list comes with one toast that the library could not be opened, with the core's reason`, async () => {
      const dir = await prepare();
      const file = join(dir, "keltrin.db");
      const bytes = readFileSync(file);
      const harness = await startHarness({ dataDir: dir, owns: true, untilLibrary: false });
      try {
        const reason = await harness.command("list_scripts");
        assert.deepEqual(reason, { ok: false, error: "Database not initialized" }, `the core did not open ${name}: ${harness.stderr}`);
        await withPage({ harness }, async ({ page, toasts }) => {
          await waitFor(async () => (await toasts()).length > 0, { what: "the first toast" });
          await page.locator("[data-no-folder-area]").waitFor();
          assert.equal(await page.locator("[data-macro-id], [data-folder-header]").count(), 0, "the list stays empty");

          // A later listing that fails as well tells nothing more. A legacy macro, listed in place of
          // the library, shows when that listing is done.
          await page.evaluate(() => {
            localStorage.setItem("keltrin.scripts", JSON.stringify([{ id: "old", name: "Earlier", actions: [], loop_count: 1, trigger_mode: "hold_loop" }]));
            window.dispatchEvent(new CustomEvent("scriptsaved", { detail: null }));
          });
          await macroRow(page, "old").waitFor();
          await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
          const shown = (await toasts()).filter((text) => text.includes("The macro library could not be opened"));
          assert.equal(shown.length, 1, `told once: ${JSON.stringify(await toasts())}`);
          assert.ok(shown[0].includes("Database not initialized"), "the toast gives the core's reason");
          assert.ok(readFileSync(file).equals(bytes), "the file is left as it was");
        });
      } finally {
        await harness.close();
      }
    });
  }
});

// Fills local storage with one entry so that about `room` characters are left (less than a quarter
// more): the largest filler that fits is found by halving the step, then made `room` shorter.
function fillStorage(page, room) {
  return page.evaluate((left) => {
    const fits = (length) => {
      try {
        localStorage.setItem("e2e-filler", "x".repeat(length));
        return true;
      } catch {
        return false;
      }
    };
    let length = 1 << 21;
    while (fits(length * 2)) length *= 2;
    for (let step = length / 2; step >= left / 8; step = Math.floor(step / 2)) {
      if (fits(length + step)) length += step;
    }
    if (!fits(length - left)) throw new Error("the filler does not fit");
    return length;
  }, room);
}

describe("a full local storage", () => {
  it("a state over the quota keeps the hotkey, the sound and the view across a reload", () =>
    withPage({}, async (app, harness) => {
      const { page } = app;
      const actions = Array.from({ length: 2000 }, (_, at) => ({ _id: `b-${at}`, type: "KeyPress", data: "a" }));
      await harness.call("save_script", { script: { id: "big", name: "Big", actions, loop_count: 1, trigger_mode: "hold_loop" } });
      await page.evaluate(() => window.dispatchEvent(new CustomEvent("scriptsaved", { detail: { id: "big" } })));
      await macroRow(page, "big").waitFor();
      await fillStorage(page, 20_000);

      await toastAfter(page, "The open macro is too large to keep for the next start", () => macroRow(page, "big").getByText("Big").click());
      await page.getByRole("button", { name: "Settings" }).click();
      await hotkeyField(page).click();
      await hotkeyField(page).getByText("Esc to cancel").waitFor();
      await page.keyboard.press("F8");
      await page.getByRole("switch", { name: "App Sound" }).click();
      const written = await waitFor(async () => {
        const state = (await storedState(page))?.state;
        return state?.isMuted === true && state.comboHotkey === "F8" && state.currentView === "settings" && state;
      }, { what: "the settings in the stored state" });
      assert.equal(written.activeScript.id, "big");
      assert.equal("actions" in written.activeScript, false, "the open macro's actions are left out");

      const before = callsOf(app, "set_active_macro").length;
      await page.reload();
      const sync = await waitFor(() => callsOf(app, "set_active_macro").slice(before).find((call) => call.reply), { what: "the reloaded page's first sync" });
      assert.equal(sync.args.combo, "F8", "the changed hotkey survived");
      assert.equal(sync.args.script.name, "New Macro", "the editor opens the default macro");
      const sound = page.getByRole("switch", { name: "App Sound" });
      await sound.waitFor();
      assert.equal(await sound.getAttribute("aria-checked"), "false", "the sound setting survived, in the view it was left in");
      const [big] = await harness.call("list_scripts");
      assert.equal(big.actions.length, 2000, "the library keeps the macro");
      assert.ok(!app.consoleLines.some((line) => line.startsWith("[store] Failed to persist")));
    }));
});
