// The editor's unsaved actions against the real core: opening another macro (a click in the list,
// New Macro, Import Macro) while the open one's actions differ from what it was last saved or loaded
// with asks first, naming it, and declining keeps it as it is; a draft restored at start counts as
// unsaved as well. And the inline editor's field opens with its value selected, so typing replaces it.
import assert from "node:assert/strict";
import { describe, it } from "node:test";

import { answerBoxes, boxesAsked, callsOf, pageSuite, startHarness, waitFor } from "./fixture.mjs";

const { withPage } = pageSuite();

const STORE_KEY = "keltrin-store-guest";
const macro = (id, name, actions) => ({ id, name, actions, loop_count: 1, trigger_mode: "hold_loop" });
const A = macro("ma", "Alpha", [
  { _id: "a1", type: "KeyPress", data: "a" },
  { _id: "a2", type: "Delay", data: 25 },
]);
const B = macro("mb", "Beta", [{ _id: "b1", type: "Delay", data: 7 }]);
const ALPHA_TEXTS = ["1KeyPress [a]", "2Wait 25ms"];
const EDITED_TEXTS = [...ALPHA_TEXTS, "3KeyPress [a]"];
const BETA_TEXTS = ["1Wait 7ms"];
const DROP_ALPHA = ["confirm", 'Drop the unsaved changes to the actions of "Alpha"?'];
const restoring = (activeScript) => ({ [STORE_KEY]: JSON.stringify({ state: { activeScript }, version: 0 }) });

const rowTexts = async (page) => (await page.locator("[data-action-row]").allTextContents()).map((text) => text.trim());
/** Waits until the editor lists exactly `texts`. */
const rowsAre = (page, texts) =>
  waitFor(async () => JSON.stringify(await rowTexts(page)) === JSON.stringify(texts), { what: `the rows ${texts.join(", ")}` });
/** Waits until the header names `name` as the macro open in the editor. */
const editorShows = (page, name) =>
  page.waitForFunction((text) => document.querySelector("header span.font-medium")?.textContent === text, name);
const openedActions = (page) =>
  page.evaluate((key) => JSON.parse(localStorage.getItem(key)).state.activeScript.actions.map((action) => action._id), STORE_KEY);
const macroRow = (page, id) => page.locator(`[data-macro-id="${id}"]`);
const clickMacro = (page, script) => macroRow(page, script.id).getByText(script.name, { exact: true }).click();

async function choose(page, trigger, entry) {
  await trigger.hover();
  await trigger.click();
  await page.getByRole("menuitem", { name: entry, exact: true }).click();
}
const addNew = (page, entry) => choose(page, page.getByRole("button", { name: "Add New" }), entry);

// A core whose library holds A and B, and the page open on it (`storage` seeded before its start).
async function withLibrary({ storage = {} } = {}, run) {
  const harness = await startHarness();
  try {
    for (const script of [A, B]) await harness.call("save_script", { script });
    await withPage({ harness, storage }, async (app) => {
      const boxes = answerBoxes(app.page);
      await macroRow(app.page, B.id).waitFor();
      await run({ app, page: app.page, harness, boxes });
    });
  } finally {
    await harness.close();
  }
}

/** Opens A from the list and adds a Key Press from the palette: A's actions are unsaved then. */
async function editAlpha(page) {
  await clickMacro(page, A);
  await editorShows(page, A.name);
  await rowsAre(page, ALPHA_TEXTS);
  await page.getByTitle("Key Press", { exact: true }).click();
  await rowsAre(page, EDITED_TEXTS);
}

describe("opening another macro over unsaved actions", () => {
  it("a click on another macro asks, naming the open one; declined, the editor keeps it with its history", () =>
    withLibrary({}, async ({ page, boxes }) => {
      await editAlpha(page);
      const edited = await openedActions(page);
      boxes.next.push(false);
      await clickMacro(page, B);
      await boxesAsked(boxes, 1);
      assert.deepEqual(boxes.seen, [DROP_ALPHA]);
      // Undo and Redo still step through the edit: the macro and its history are as they were.
      await page.getByTitle("Undo Action").click();
      await rowsAre(page, ALPHA_TEXTS);
      await page.getByTitle("Redo Action").click();
      await rowsAre(page, EDITED_TEXTS);
      assert.equal(await page.locator("header span.font-medium").textContent(), A.name);
      assert.deepEqual(await openedActions(page), edited);

      // Agreed, the other macro opens; coming back shows what the library holds.
      boxes.next.push(true);
      await clickMacro(page, B);
      await editorShows(page, B.name);
      await rowsAre(page, BETA_TEXTS);
      await clickMacro(page, A);
      await editorShows(page, A.name);
      await rowsAre(page, ALPHA_TEXTS);
      assert.deepEqual(boxes.seen, [DROP_ALPHA, DROP_ALPHA], "a macro with nothing unsaved gives way without a word");
    }));

  it("after Save Actions another macro opens without a word, and the saved actions come back with it", () =>
    withLibrary({}, async ({ page, harness, boxes }) => {
      await editAlpha(page);
      await page.getByTitle("Save Actions").click();
      await boxesAsked(boxes, 1);
      await clickMacro(page, B);
      await editorShows(page, B.name);
      await clickMacro(page, A);
      await editorShows(page, A.name);
      await rowsAre(page, EDITED_TEXTS);
      assert.deepEqual(boxes.seen, [["alert", "Saved"]]);
      assert.equal((await harness.call("get_script", { id: A.id })).actions.length, 3);
    }));

  // Each case: the open macro the page restores at start, and whether opening B asks about it.
  const restored = [
    ["a restored draft with an action the library's copy lacks", restoring({ ...A, actions: [...A.actions, { _id: "a3", type: "KeyPress", data: "a" }] }), EDITED_TEXTS, true],
    ["a restored macro equal to the library's copy", restoring(A), ALPHA_TEXTS, false],
    ["the default macro at a first start", {}, null, false],
  ];
  for (const [name, storage, texts, asks] of restored) {
    it(`${name} ${asks ? "asks first" : "gives way without a word"}`, () =>
      withLibrary({ storage }, async ({ page, boxes }) => {
        if (texts) await rowsAre(page, texts);
        boxes.next.push(false);
        await clickMacro(page, B);
        if (asks) {
          await boxesAsked(boxes, 1);
          assert.deepEqual(boxes.seen, [DROP_ALPHA]);
          await rowsAre(page, texts);
          assert.equal(await page.locator("header span.font-medium").textContent(), A.name);
        } else {
          await editorShows(page, B.name);
          await rowsAre(page, BETA_TEXTS);
          assert.deepEqual(boxes.seen, []);
        }
      }));
  }

  // Each case: the Add New entry, the macro it opens, its boxes after the question, and how the test
  // runs it once the user agrees.
  const file = { name: "gamma.json", mimeType: "application/json", buffer: Buffer.from(JSON.stringify(macro("file-id", "Gamma", []))) };
  const entries = [
    ["New Macro", "Mine", [["prompt", "New Macro name"]], async (page, boxes) => {
      boxes.next.push(true, "Mine");
      await addNew(page, "New Macro");
    }],
    ["Import Macro", "Gamma", [], async (page, boxes) => {
      boxes.next.push(true);
      const chooser = page.waitForEvent("filechooser");
      await addNew(page, "Import Macro");
      await (await chooser).setFiles(file);
    }],
  ];
  for (const [entry, opened, boxesAfter, agreed] of entries) {
    it(`${entry} asks before anything else; declined, it makes nothing and the editor keeps its actions`, () =>
      withLibrary({}, async ({ app, page, boxes }) => {
        let choosers = 0;
        page.on("filechooser", () => choosers++);
        await editAlpha(page);
        boxes.next.push(false);
        await addNew(page, entry);
        await boxesAsked(boxes, 1);
        assert.deepEqual(boxes.seen, [DROP_ALPHA]);

        await agreed(page, boxes);
        await editorShows(page, opened);
        assert.deepEqual(boxes.seen, [DROP_ALPHA, DROP_ALPHA, ...boxesAfter]);
        assert.equal(choosers, entry === "Import Macro" ? 1 : 0, "the declined entry opened no file chooser");
        assert.equal(callsOf(app, "save_script").length, 1, "the declined entry saved nothing");
      }));
  }

  it("a rename of the open macro gives it the new name and keeps its unsaved actions, asking nothing", () =>
    withLibrary({}, async ({ page, harness, boxes }) => {
      await editAlpha(page);
      boxes.next.push("Alpha 2");
      await choose(page, macroRow(page, A.id).getByRole("button", { name: "More" }), "Rename");
      await editorShows(page, "Alpha 2");
      await rowsAre(page, EDITED_TEXTS);
      assert.deepEqual(boxes.seen, [["prompt", "Rename macro"]]);
      assert.deepEqual(await harness.call("get_script", { id: A.id }), { ...A, name: "Alpha 2" });
    }));
});

describe("the inline editor", () => {
  const open = macro("m", "Typed over", [
    { _id: "d", type: "Delay", data: 42 },
    { _id: "m", type: "MouseMoveAbsolute", data: { x: 12, y: 3, duration: 10 } },
    { _id: "k", type: "KeyPress", data: "a" },
    { _id: "c", type: "Comment", data: "old" },
  ]);

  it("opens its first field with the value selected, so what is typed replaces it", () =>
    withPage({ storage: restoring(open) }, async ({ page }) => {
      // Each case: the row, its first field, what is typed there, and the row's text once saved.
      const cases = [
        [0, "Delay", "999", "1Wait 999ms"],
        [1, "X", "5", "2Move to X:5, Y:3, 10ms"],
        [2, "Key", "b", "3KeyPress [b]"],
        [3, "Comment", "new", "4// new"],
      ];
      await rowsAre(page, ["1Wait 42ms", "2Move to X:12, Y:3, 10ms", "3KeyPress [a]", "4// old"]);
      for (const [index, label, typed, text] of cases) {
        const row = page.locator("[data-action-row]").nth(index);
        await row.getByTitle("Edit", { exact: true }).click();
        const field = row.getByLabel(label, { exact: true });
        await waitFor(() => field.evaluate((element) => element === document.activeElement), { what: `the focus in ${label}` });
        await page.keyboard.type(typed);
        await page.keyboard.press("Enter");
        await row.getByTitle("Edit", { exact: true }).waitFor();
        assert.equal((await row.textContent()).trim(), text);
      }
    }));
});
