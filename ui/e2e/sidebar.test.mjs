// The library sidebar and the macro files against the real core: creating, renaming and deleting
// folders and macros through the page's own dialogs, moving a macro by dragging it with real
// pointer events, the editor's next save keeping what the sidebar did to the open macro, and
// exporting a macro to a file that is then imported again.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { describe, it } from "node:test";

import { answerBoxes, boxesAsked, callsOf, pageSuite, startHarness, waitFor } from "./fixture.mjs";

const openSuitePage = pageSuite();


const macro = (id, name, members = {}) => ({
  id,
  name,
  actions: [
    { _id: `${id}-a1`, type: "KeyPress", data: "a" },
    { _id: `${id}-a2`, type: "Delay", data: 25 },
  ],
  loop_count: 1,
  trigger_mode: "hold_loop",
  ...members,
});

// A harness whose library holds `scripts` and `folders`, and the page open on it. `run` gets the
// page and the boxes it asks; at the end the page must have had no policy violation and no error.
async function withLibrary({ scripts = [], folders = [], viewport }, run) {
  const harness = await startHarness();
  for (const name of folders) await harness.call("save_folder", { name });
  for (const script of scripts) await harness.call("save_script", { script });
  const app = await openSuitePage({ harness, ...(viewport ? { viewport } : {}) });
  const boxes = answerBoxes(app.page, { withDefaults: true });
  try {
    if (!viewport) await app.page.locator("[data-no-folder-area]").waitFor();
    await run({ app, page: app.page, harness, boxes });
    assert.deepEqual(await app.violations(), []);
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
    await harness.close();
  }
}

const folderHeader = (page, name) => page.locator(`[data-folder-header][data-folder-name="${name}"]`);
const macroRow = (page, id) => page.locator(`[data-macro-id="${id}"]`);
const noFolderArea = (page) => page.locator("[data-no-folder-area]");
const headerName = (page) => page.locator("header span.font-medium");
/** Waits until the header names `name` as the macro open in the editor. */
const editorShows = (page, name) =>
  page.waitForFunction((text) => document.querySelector("header span.font-medium")?.textContent === text, name);

async function choose(page, trigger, entry) {
  await trigger.hover();
  await trigger.click();
  await page.getByRole("menuitem", { name: entry, exact: true }).click();
}
const addNew = (page, entry) => choose(page, page.getByRole("button", { name: "Add New" }), entry);
const folderMenu = (page, name, entry) => choose(page, folderHeader(page, name).getByRole("button", { name: "More" }), entry);
const macroMenu = (page, id, entry) => choose(page, macroRow(page, id).getByRole("button", { name: "More" }), entry);

// Presses on the row's name, moves in `steps` pointer moves to `to` (a point) and releases there.
async function drag(page, row, to, steps = 8) {
  const box = await row.getByRole("button").first().boundingBox();
  const from = { x: box.x + 10, y: box.y + box.height / 2 };
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps });
  // The highlight follows the pointer, one step per animation frame; the row shows at half opacity.
  await page.waitForFunction(() => !!document.querySelector(".outline-ring"));
  assert.equal(await row.evaluate((element) => getComputedStyle(element).opacity), "0.5");
  await page.mouse.up();
}
const centre = async (locator) => {
  const box = await locator.boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
};

const listed = (harness) => harness.call("list_scripts");
const listedFolders = (harness) => harness.call("list_folders");

describe("library sidebar", () => {
  it("creates macros and folders, and refuses blanks and the name No Folder", async () => {
    await withLibrary({}, async ({ app, page, harness, boxes }) => {
      boxes.next.push("   ");
      await addNew(page, "New Macro");
      await boxesAsked(boxes, 1);
      boxes.next.push("  Alpha ");
      await addNew(page, "New Macro");
      const [alpha] = await waitFor(async () => (await listed(harness)).length && listed(harness), { what: "the new macro" });
      assert.equal(callsOf(app, "save_script").length, 1, "blanks saved nothing");
      assert.deepEqual(alpha, { id: alpha.id, name: "Alpha", actions: [], loop_count: 1, trigger_mode: "hold_loop" });
      // The new macro opens in the editor.
      await editorShows(page, "Alpha");
      await macroRow(page, alpha.id).waitFor();

      boxes.next.push("Games");
      await addNew(page, "New Folder");
      await folderHeader(page, "Games").waitFor();
      boxes.next.push("No Folder");
      await addNew(page, "New Folder");
      await boxesAsked(boxes, 5);
      assert.deepEqual(await listedFolders(harness), ["Games"]);
      assert.deepEqual(boxes.seen, [
        ["prompt", "New Macro name", "New Macro"],
        ["prompt", "New Macro name", "New Macro"],
        ["prompt", "New folder name", "New Folder"],
        ["prompt", "New folder name", "New Folder"],
        ["alert", 'Cannot create folder "No Folder"'],
      ]);
    });
  });

  it("renames a folder, refusing No Folder and a taken name with the core's text", async () => {
    const inside = macro("m1", "Inside", { folder: "Work" });
    await withLibrary({ scripts: [inside], folders: ["Games", "Work"] }, async ({ app, page, harness, boxes }) => {
      boxes.next.push("No Folder", "Games", "  Work  ", "Jobs");
      // The boxes asked in all after each rename: the first two end with an alert.
      for (const asked of [2, 4, 5, 6]) {
        await folderMenu(page, "Work", "Rename");
        await boxesAsked(boxes, asked);
      }
      await folderHeader(page, "Jobs").waitFor();
      assert.deepEqual(boxes.seen, [
        ["prompt", "Rename folder", "Work"],
        ["alert", 'Cannot rename folder to "No Folder"'],
        ["prompt", "Rename folder", "Work"],
        ["alert", "Folder 'Games' already exists"],
        ["prompt", "Rename folder", "Work"],
        ["prompt", "Rename folder", "Work"],
      ]);
      assert.deepEqual(
        callsOf(app, "rename_folder").map((call) => call.args),
        [
          { oldName: "Work", newName: "Games" },
          { oldName: "Work", newName: "Jobs" },
        ],
      );
      assert.deepEqual(await listedFolders(harness), ["Games", "Jobs"]);
      assert.equal((await listed(harness))[0].folder, "Jobs");
      // A folder shows while either list still names it: the old name goes once the page has both
      // the folders and the macros listed again, whichever reply comes last.
      await folderHeader(page, "Work").waitFor({ state: "detached" });
      await folderHeader(page, "Jobs").locator("xpath=..").getByText("Inside").waitFor();
    });
  });

  it("deletes a folder after asking, and shows its macros in the no-folder area", async () => {
    const inside = macro("m1", "Inside", { folder: "Old" });
    await withLibrary({ scripts: [inside], folders: ["Old"] }, async ({ page, harness, boxes }) => {
      boxes.next.push(false, true);
      await folderMenu(page, "Old", "Delete");
      await boxesAsked(boxes, 1);
      assert.deepEqual(await listedFolders(harness), ["Old"], "declined: nothing deleted");
      await folderMenu(page, "Old", "Delete");
      await noFolderArea(page).getByText("Inside").waitFor();
      const question = 'Delete folder "Old"? Scripts in this folder will be moved out of folders. This cannot be undone.';
      assert.deepEqual(boxes.seen, [
        ["confirm", question],
        ["confirm", question],
      ]);
      assert.deepEqual(await listedFolders(harness), []);
      assert.equal("folder" in (await listed(harness))[0], false);
      // The macro shows outside the folder once the macros are listed again; the folder goes once
      // the folders are too, in a reply of its own.
      await folderHeader(page, "Old").waitFor({ state: "detached" });
    });
  });

  it("deletes the macro open in the editor and the editor keeps it", async () => {
    const open = macro("m1", "Open me");
    await withLibrary({ scripts: [open, macro("m2", "Other")] }, async ({ page, harness, boxes }) => {
      await macroRow(page, "m1").getByText("Open me").click();
      await editorShows(page, "Open me");
      boxes.next.push(true);
      await macroMenu(page, "m1", "Delete");
      await waitFor(async () => (await macroRow(page, "m1").count()) === 0, { what: "the row to go" });
      assert.deepEqual(boxes.seen, [["confirm", 'Delete "Open me"? This cannot be undone.']]);
      assert.deepEqual((await listed(harness)).map((s) => s.id), ["m2"]);
      assert.equal(await headerName(page).textContent(), "Open me");
      const store = await page.evaluate(() => JSON.parse(localStorage.getItem("keltrin-store-guest")).state.activeScript);
      assert.deepEqual(store, open);
    });
  });

  it("opens each box of a menu entry only once the menu has gone from the page", async () => {
    await withLibrary({ scripts: [macro("m1", "Row")], folders: ["Old"] }, async ({ page, boxes }) => {
      // A box stops the page while it is up: a menu still on the page then stays drawn behind it.
      await page.evaluate(() => {
        window.menusAtBox = [];
        for (const kind of ["alert", "confirm", "prompt"]) {
          const native = window[kind];
          window[kind] = (...args) => {
            window.menusAtBox.push(document.querySelectorAll('[role="menu"]').length);
            return native.apply(window, args);
          };
        }
      });
      // Each menu is opened only once the box of the one before has been asked (an entry's box
      // opens two frames after its click): a menu of the test's own must not be counted as left over.
      boxes.next.push(false, "No Folder", false, false, false, false);
      await addNew(page, "New Macro");
      await boxesAsked(boxes, 1);
      await addNew(page, "New Folder");
      await boxesAsked(boxes, 3);
      await folderMenu(page, "Old", "Rename");
      await boxesAsked(boxes, 4);
      await folderMenu(page, "Old", "Delete");
      await boxesAsked(boxes, 5);
      await macroMenu(page, "m1", "Rename");
      await boxesAsked(boxes, 6);
      await macroMenu(page, "m1", "Delete");
      await boxesAsked(boxes, 7);
      assert.deepEqual(boxes.seen.map(([kind]) => kind), ["prompt", "prompt", "alert", "prompt", "confirm", "prompt", "confirm"]);
      assert.deepEqual(await page.evaluate(() => window.menusAtBox), [0, 0, 0, 0, 0, 0, 0]);
    });
  });
});

describe("moving a macro by dragging", () => {
  it("moves into a folder and back out with the pointer, and a press that barely moves is a click", async () => {
    const loose = macro("m1", "Loose");
    await withLibrary({ scripts: [loose, macro("m2", "Filed", { folder: "Box" })], folders: ["Box"] }, async ({ app, page, harness }) => {
      const row = macroRow(page, "m1");
      const box = await row.getByRole("button").first().boundingBox();
      await page.mouse.move(box.x + 10, box.y + 5);
      await page.mouse.down();
      await page.mouse.move(box.x + 13, box.y + 8, { steps: 3 });
      await page.mouse.up();
      await editorShows(page, "Loose");
      assert.equal(callsOf(app, "save_script").length, 0);

      await drag(page, row, await centre(folderHeader(page, "Box")));
      await waitFor(async () => (await listed(harness)).find((s) => s.id === "m1").folder === "Box", { what: "the move into Box" });
      await folderHeader(page, "Box").locator("xpath=..").locator('[data-macro-id="m1"]').waitFor();
      assert.equal(await page.locator(".opacity-50, .outline-ring").count(), 0, "the marks are cleared");

      // Onto its own folder: nothing is saved.
      await drag(page, macroRow(page, "m1"), await centre(folderHeader(page, "Box")));
      // Back out onto the no-folder area.
      const area = await noFolderArea(page).boundingBox();
      await drag(page, macroRow(page, "m1"), { x: area.x + area.width / 2, y: area.y + area.height - 4 });
      await waitFor(async () => !("folder" in (await listed(harness)).find((s) => s.id === "m1")), { what: "the move out" });
      await noFolderArea(page).locator('[data-macro-id="m1"]').waitFor();
      assert.deepEqual(
        callsOf(app, "save_script").map((call) => [call.args.script.id, call.args.script.folder ?? null]),
        [
          ["m1", "Box"],
          ["m1", null],
        ],
      );
      // The move saved the listed copy: the editor's copy of m1 was not touched.
      assert.equal(await headerName(page).textContent(), "Loose");
    });
  });
});

describe("the macro open in the editor", () => {
  it("keeps the sidebar's move, folder rename and folder delete through Save Actions", async () => {
    const open = macro("m1", "Open", { folder: "Work" });
    await withLibrary({ scripts: [open], folders: ["Play", "Work"] }, async ({ page, harness, boxes }) => {
      await macroRow(page, "m1").getByText("Open").click();
      await editorShows(page, "Open");
      // Waits until the editor's copy is in `folder` (null: none), saves it, and yields the stored macro.
      const saveActions = async (folder) => {
        await page.waitForFunction(
          (name) => (JSON.parse(localStorage.getItem("keltrin-store-guest")).state.activeScript.folder ?? null) === name,
          folder,
        );
        const asked = boxes.seen.length;
        await page.getByTitle("Save Actions").click();
        await boxesAsked(boxes, asked + 1);
        assert.deepEqual(boxes.seen.at(-1), ["alert", "Saved"]);
        return (await listed(harness)).find((script) => script.id === "m1");
      };

      await drag(page, macroRow(page, "m1"), await centre(folderHeader(page, "Play")));
      assert.equal((await saveActions("Play")).folder, "Play");
      assert.deepEqual(await listedFolders(harness), ["Play", "Work"]);

      boxes.next.push("Games");
      await folderMenu(page, "Play", "Rename");
      assert.equal((await saveActions("Games")).folder, "Games");
      assert.deepEqual(await listedFolders(harness), ["Games", "Work"], "the old folder is not made again");

      boxes.next.push(true);
      await folderMenu(page, "Games", "Delete");
      assert.equal("folder" in (await saveActions(null)), false);
      assert.deepEqual(await listedFolders(harness), ["Work"], "the deleted folder is not made again");
      assert.equal(await headerName(page).textContent(), "Open");
    });
  });
});

describe("macro files", () => {
  it("exports a macro under its file name with the listed bytes, and imports the file again as a new macro", async () => {
    const source = macro("m1", "My Macro #1", { description: "keys", folder: "Files", trigger_hotkey: "F2", meta: { b: 1, a: [true] } });
    await withLibrary({ scripts: [source] }, async ({ app, page, harness }) => {
      const [stored] = await listed(harness);
      const downloading = page.waitForEvent("download");
      await macroMenu(page, "m1", "Export");
      const download = await downloading;
      assert.equal(download.suggestedFilename(), "My_Macro__1.json");
      const bytes = readFileSync(await download.path(), "utf8");
      assert.equal(bytes, JSON.stringify(stored, null, 2));
      await page.getByText('Macro "My Macro #1" exported successfully').waitFor();
      await page.getByText("Saved as My_Macro__1.json").waitFor();

      const choosing = page.waitForEvent("filechooser");
      await addNew(page, "Import Macro");
      const chooser = await choosing;
      assert.equal(await chooser.element().getAttribute("accept"), ".json");
      await chooser.setFiles(await download.path());
      await page.getByText('Macro "My Macro #1" imported successfully').waitFor();
      await page.getByText("The macro has been added to your library.").waitFor();

      const both = await listed(harness);
      assert.equal(both.length, 2);
      const imported = both.find((s) => s.id !== "m1");
      assert.match(imported.id, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
      assert.deepEqual({ ...imported, id: stored.id }, stored);
      // The imported macro opens in the editor, and the file input is gone.
      await page.waitForFunction((id) => JSON.parse(localStorage.getItem("keltrin-store-guest") ?? "{}").state?.activeScript?.id === id, imported.id);
      assert.equal(await page.locator('input[type="file"]').count(), 0);
      assert.equal(callsOf(app, "save_script").length, 1);
    });
  });
});

describe("the sidebar's menus and their tooltips", () => {
  it("open with no tooltip over them, so the first click on an entry is the entry's", async () => {
    await withLibrary({ scripts: [macro("m1", "One")] }, async ({ page, boxes }) => {
      const tooltip = page.getByRole("tooltip");
      const gone = () => waitFor(async () => (await tooltip.count()) === 0, { what: "no tooltip" });
      const menus = [
        [page.getByRole("button", { name: "Add New" }), "Add New", "New Macro", ["prompt", "New Macro name", "New Macro"]],
        [macroRow(page, "m1").getByRole("button", { name: "More" }), "More", "Rename", ["prompt", "Rename macro", "One"]],
      ];
      for (const [at, [button, label, entry, asked]] of menus.entries()) {
        await button.hover();
        await waitFor(async () => (await tooltip.allTextContents()).join() === label, { what: `the tooltip "${label}"` });
        await button.click();
        await page.getByRole("menu").waitFor();
        await gone();
        await page.getByRole("menuitem", { name: entry, exact: true }).click();
        await boxesAsked(boxes, at + 1);
        assert.deepEqual(boxes.seen.at(-1), asked);
      }
    });
  });
});

describe("sidebar frame", () => {
  it("Ctrl+B collapses to 3 rem with instant tooltips and expands again; scriptsaved re-lists the macros only", async () => {
    await withLibrary({ scripts: [macro("m1", "One")] }, async ({ app, page, harness }) => {
      const aside = page.locator("aside[data-sidebar]");
      const width = () => aside.evaluate((element) => element.getBoundingClientRect().width);
      const rem = await page.evaluate(() => parseFloat(getComputedStyle(document.documentElement).fontSize));
      await waitFor(async () => (await width()) === 14 * rem, { what: "the open width" });
      await page.keyboard.press("Control+b");
      await waitFor(async () => (await width()) === 3 * rem, { what: "the collapsed width" });
      assert.equal(await page.getByText("Macros").isVisible(), false);
      await page.getByRole("button", { name: "Settings" }).hover();
      assert.equal(await page.getByRole("tooltip").textContent(), "Settings");
      await page.keyboard.press("Control+b");
      await waitFor(async () => (await width()) === 14 * rem, { what: "the open width again" });

      // The start-up diagnostic lists the library a second after start; counted from after it, the
      // listings below are the event's own.
      await waitFor(() => app.consoleLines.some((line) => line.startsWith("[diagnostic]")), { what: "the start-up diagnostic" });
      const scripts = callsOf(app, "list_scripts").length;
      const folders = callsOf(app, "list_folders").length;
      await harness.call("save_script", { script: macro("m2", "Two") });
      await page.evaluate(() => window.dispatchEvent(new CustomEvent("scriptsaved", { detail: { id: "m2" } })));
      await macroRow(page, "m2").waitFor();
      assert.equal(callsOf(app, "list_scripts").length, scripts + 1);
      assert.equal(callsOf(app, "list_folders").length, folders);
    });
  });

  it("on a narrow window opens as an 18 rem panel from the left, without the product name", async () => {
    await withLibrary({ scripts: [macro("m1", "One")], viewport: { width: 600, height: 800 } }, async ({ page }) => {
      // The frame's first drawing takes the window as wide, with the column; the one after the
      // window's measurement drops it and swaps Ctrl+B over to the panel in the same commit. Until
      // then a press would fold the column instead.
      await page.locator("header").waitFor();
      await page.locator("aside[data-sidebar]").waitFor({ state: "detached" });
      assert.equal(await page.locator("aside[data-sidebar]").count(), 0);
      await page.keyboard.press("Control+b");
      const panel = page.getByRole("dialog");
      await panel.locator('[data-macro-id="m1"]').waitFor();
      const rem = await page.evaluate(() => parseFloat(getComputedStyle(document.documentElement).fontSize));
      await waitFor(async () => {
        const box = await panel.boundingBox();
        return box.x === 0 && box.width === 18 * rem;
      }, { what: "the panel at the left edge" });
      assert.equal(await panel.getByText("Keltrin", { exact: true }).count(), 0);
      await panel.getByRole("button", { name: "Help" }).click();
      await page.waitForFunction(() => JSON.parse(localStorage.getItem("keltrin-store-guest") ?? "{}").state?.currentView === "help");
    });
  });
});
