// The macro editor and its toolbar in the browser against the real core: palette, inline edit,
// duplicate, remove and drag by real pointer events; the trigger selector; Start/Stop arming the
// core so that a trigger key pushed into the harness plays the macro the editor shows; and Save
// putting the macro in the core's database.
import assert from "node:assert/strict";
import { afterEach, beforeEach, describe, it } from "node:test";

import { callsOf, pageSuite, startHarness, waitFor } from "./fixture.mjs";

const openSuitePage = pageSuite();

const F9 = 120;
const F10 = 121;
// The stand-in keyboard types a letter by its scan code: B is 0x30 (the default key a would be 0x1e).
const SCAN_B = 0x30;
const KEYEVENTF_KEYUP = 0x2;
const KEYEVENTF_SCANCODE = 0x8;

const delay = (_id, data) => ({ _id, type: "Delay", data });
const MACRO = {
  id: "e2e-macro",
  name: "Editor test",
  description: "",
  actions: [delay("a", 1), delay("b", 2), delay("c", 3)],
  loop_count: 1,
  trigger_mode: "hold_loop",
};
const seeded = (script = MACRO) => ({ "keltrin-store-guest": JSON.stringify({ state: { activeScript: script }, version: 0 }) });

let harness;
let app;

// A fresh core and page per test; set_active_macro replies are noted so a test can wait until the
// core holds the binding it sent.
const applied = [];
async function open(script = MACRO) {
  harness = await startHarness();
  app = await openSuitePage({
    harness,
    storage: seeded(script),
    answer: (cmd, args) =>
      cmd === "set_active_macro"
        ? harness.command(cmd, args).then((reply) => {
            applied.push({ args, reply });
            return reply;
          })
        : undefined,
  });
  await app.page.getByTitle("Skip Point", { exact: true }).waitFor();
  return app;
}
beforeEach(() => {
  applied.length = 0;
});
afterEach(async () => {
  if (app) {
    assert.deepEqual(await app.violations(), []);
    assert.deepEqual(app.errors, []);
    await app.close();
  }
  await harness?.close();
  app = harness = undefined;
});

const stored = () => app.page.evaluate(() => JSON.parse(localStorage.getItem("keltrin-store-guest")).state.activeScript);
const order = async () => (await stored()).actions.map((action) => action._id);
const rows = () => app.page.locator("[data-action-row]");
const rowTexts = async () => (await rows().allTextContents()).map((text) => text.trim());
const inRow = (index, title) => rows().nth(index).getByTitle(title, { exact: true });
const frames = (n = 2) =>
  app.page.evaluate((count) => new Promise((done) => {
    const next = (left) => (left === 0 ? done() : requestAnimationFrame(() => next(left - 1)));
    next(count);
  }), n);

// Notes each clip the page plays and whether it played to its end.
function recordPlays() {
  const play = HTMLMediaElement.prototype.play;
  window.__plays = [];
  HTMLMediaElement.prototype.play = function () {
    const entry = { src: new URL(this.src).pathname, outcome: "pending" };
    window.__plays.push(entry);
    this.addEventListener("ended", () => (entry.outcome = "played"), { once: true });
    const started = play.call(this);
    started.catch((error) => (entry.outcome = error.name));
    return started;
  };
}

/** Presses Save Actions and waits for the page's one box, which must be the alert "Saved". */
async function saveActions() {
  const box = new Promise((done) =>
    app.page.once("dialog", (dialog) => {
      done([dialog.type(), dialog.message()]);
      void dialog.accept();
    }),
  );
  await app.page.getByTitle("Save Actions").click();
  assert.deepEqual(await box, ["alert", "Saved"]);
}

async function centre(index) {
  const box = await rows().nth(index).boundingBox();
  // Left of the row's buttons, on its text.
  return { x: box.x + 120, y: box.y + box.height / 2 };
}

describe("the editor", () => {
  it("adds from the palette, edits, duplicates and removes rows", async () => {
    await open();
    await app.page.getByTitle("Key Press", { exact: true }).click();
    assert.deepEqual(await rowTexts(), ["1Wait 1ms", "2Wait 2ms", "3Wait 3ms", "4KeyPress [a]"]);

    await inRow(3, "Edit").click();
    await rows().nth(3).getByLabel("Key").fill("x".repeat(40));
    await inRow(3, "Save").click();
    await inRow(0, "Edit").click();
    await rows().nth(0).getByLabel("Delay").fill("12.7");
    await inRow(0, "Save").click();
    await inRow(1, "Duplicate").click();
    await inRow(3, "Remove").click();
    assert.deepEqual(await rowTexts(), ["1Wait 12ms", "2Wait 2ms", "3Wait 2ms", `4KeyPress [${"x".repeat(32)}]`]);
    const actions = (await stored()).actions;
    assert.deepEqual(actions.map((action) => action._id).slice(0, 2), ["a", "b"]);
    assert.notEqual(actions[2]._id, "b");
    assert.deepEqual(actions[0], delay("a", 12));
  });

  it("shows the empty state after Clear, and Undo brings the rows back", async () => {
    await open();
    await app.page.getByTitle("Clear Actions").click();
    await app.page.getByText("No actions yet").waitFor();
    // Its disc is round, the one exception to the square corners everywhere else.
    const disc = app.page.getByText("No actions yet").locator("xpath=preceding-sibling::*[1]");
    const shape = await disc.evaluate((element) => {
      const style = getComputedStyle(element);
      return [style.borderTopLeftRadius, style.borderBottomRightRadius, element.offsetWidth === element.offsetHeight];
    });
    assert.deepEqual(shape, ["50%", "50%", true]);
    await app.page.getByTitle("Undo Action").click();
    assert.deepEqual(await rowTexts(), ["1Wait 1ms", "2Wait 2ms", "3Wait 3ms"]);
  });

  it("drags the first row over the third with real pointer events", async () => {
    await open();
    const from = await centre(0);
    const to = await centre(2);
    await app.page.mouse.move(from.x, from.y);
    await app.page.mouse.down();
    await app.page.mouse.move(from.x + 3, from.y + 3);
    await frames();
    assert.deepEqual(await order(), ["a", "b", "c"], "nothing moves within 4 px");
    await app.page.mouse.move(to.x, to.y, { steps: 6 });
    await waitFor(async () => (await order()).join() === "b,c,a", { what: "the dragged row at position 3" });
    assert.match((await rows().nth(2).getAttribute("class")) ?? "", /opacity-60/);
    await app.page.mouse.up();
    assert.deepEqual(await rowTexts(), ["1Wait 2ms", "2Wait 3ms", "3Wait 1ms"]);
    assert.doesNotMatch((await rows().nth(2).getAttribute("class")) ?? "", /opacity-60/);

    // A press and release under 4 px, and a press on a row's buttons, change nothing.
    const first = await centre(0);
    await app.page.mouse.move(first.x, first.y);
    await app.page.mouse.down();
    await app.page.mouse.move(first.x + 3, first.y - 3);
    await frames();
    await app.page.mouse.up();
    const button = await inRow(0, "Duplicate").boundingBox();
    const target = await centre(2);
    await app.page.mouse.move(button.x + button.width / 2, button.y + button.height / 2);
    await app.page.mouse.down();
    await app.page.mouse.move(target.x, target.y, { steps: 6 });
    await frames();
    await app.page.mouse.up();
    assert.deepEqual(await order(), ["b", "c", "a"]);
  });

  it("keeps the last change of a long macro, written later, when the page is left straight after it", async () => {
    // Long enough a stored text for its writes to wait for idle time.
    const comment = (i) => ({ _id: `c${i}`, type: "Comment", data: `${i} `.padEnd(80, "-") });
    const long = { ...MACRO, actions: Array.from({ length: 1000 }, (_, i) => comment(i)) };
    await open(long);
    // A page that finds no idle time before it is left: only leaving it may write the change.
    await Promise.all([
      app.page.waitForEvent("load"),
      app.page.evaluate(() => {
        window.requestIdleCallback = () => 0;
        window.cancelIdleCallback = () => {};
        document.querySelector('[title="Skip Point"]').click();
        location.reload();
      }),
    ]);
    await app.page.getByTitle("Skip Point", { exact: true }).waitFor();
    const actions = (await stored()).actions;
    assert.equal(actions.length, 1001);
    assert.deepEqual(actions.at(-1).type, "SkipPoint");
    assert.deepEqual(actions.slice(0, -1), long.actions);
  });
});

describe("the inline editor", () => {
  const focused = (locator) => locator.evaluate((element) => element === document.activeElement);

  it("has the keyboard when it opens: Enter saves what was typed, Escape cancels", async () => {
    await open();
    await inRow(0, "Edit").click();
    const delayField = rows().nth(0).getByLabel("Delay");
    await waitFor(() => focused(delayField), { what: "the focus in the delay field" });
    // Control+A selects the field's text, not the page's.
    await app.page.keyboard.press("Control+a");
    await app.page.keyboard.type("25");
    await app.page.keyboard.press("Enter");
    await inRow(0, "Edit").waitFor();
    assert.deepEqual(await rowTexts(), ["1Wait 25ms", "2Wait 2ms", "3Wait 3ms"]);
    assert.deepEqual((await stored()).actions[0], delay("a", 25));

    await inRow(1, "Edit").click();
    await waitFor(() => focused(rows().nth(1).getByLabel("Delay")), { what: "the focus in the second delay field" });
    await app.page.keyboard.type("9");
    await app.page.keyboard.press("Escape");
    await inRow(1, "Edit").waitFor();
    assert.deepEqual(await rowTexts(), ["1Wait 25ms", "2Wait 2ms", "3Wait 3ms"]);
  });

  it("gives the focus to the first field of each kind, and to Save where a kind has none", async () => {
    await open({ ...MACRO, actions: [] });
    const kinds = [
      ["Mouse Move", (row) => row.getByLabel("X", { exact: true })],
      ["Mouse Click", (row) => row.getByRole("button", { name: "Left", exact: true })],
      ["Comment", (row) => row.getByLabel("Comment")],
      ["Skip Point", (row) => row.getByTitle("Save", { exact: true })],
    ];
    for (const [index, [label, first]] of kinds.entries()) {
      await app.page.getByTitle(label, { exact: true }).click();
      await inRow(index, "Edit").click();
      await waitFor(() => focused(first(rows().nth(index))), { what: `the focus in the first field of ${label}` });
      await app.page.keyboard.press("Enter");
      await inRow(index, "Edit").waitFor();
    }
    assert.deepEqual(await rowTexts(), ["1Move to X:0, Y:0, 10ms", "2Click Left", "3// New section", "4Skip Point"]);
  });
});

describe("tooltips", () => {
  const tooltip = () => app.page.getByRole("tooltip");
  const showing = (text) => waitFor(async () => (await tooltip().allTextContents()).join() === text, { what: `the tooltip "${text}"` });
  const gone = () => waitFor(async () => (await tooltip().count()) === 0, { what: "no tooltip" });

  it("take no pointer, go when their control is pressed and show its title as it is now", async () => {
    await open();
    const field = app.page.getByLabel("Macro trigger");
    await field.hover();
    await showing("Default macro trigger: F9");
    // What lies under the tooltip is what the pointer meets there.
    const hit = await tooltip().evaluate((tip) => {
      const at = tip.getBoundingClientRect();
      return tip.contains(document.elementFromPoint(at.left + at.width / 2, at.top + at.height / 2));
    });
    assert.equal(hit, false);
    // Pressed, the field opens the selector without its tooltip; the first click on Record Hotkey records.
    await field.click();
    await gone();
    const sheet = app.page.getByRole("dialog");
    await sheet.getByRole("button", { name: "Record Hotkey" }).click();
    await sheet.getByRole("button", { name: "Recording" }).waitFor();
    await app.page.keyboard.press("Escape");
    await sheet.getByRole("button", { name: "Cancel" }).click();
    await sheet.waitFor({ state: "detached" });

    const startStop = app.page.getByRole("button", { name: "Start Actions" });
    await startStop.hover();
    await showing("Start Actions");
    await startStop.click();
    await gone();
    await waitFor(() => applied.find(({ args }) => args.active === true), { what: "the armed binding in the core" });
    // Back on the button after another control, the tooltip names what a press does now; the
    // toggle hotkey disarms while it shows, and it follows.
    await app.page.getByTitle("Save Actions").hover();
    await showing("Save Actions");
    await app.page.getByTitle("Stop Actions").hover();
    await showing("Stop Actions");
    await harness.hook({ vk: F10 }, false);
    await harness.hook({ vk: F10 }, true);
    await showing("Start Actions");
  });
});

describe("the trigger selector", () => {
  it("confirms a selection, marks an empty one invalid, records Shift+1 and resets to the default", async () => {
    await open();
    const field = app.page.getByLabel("Macro trigger");
    assert.equal(await field.getAttribute("title"), "Default macro trigger: F9");
    const sheet = app.page.getByRole("dialog");

    await field.click();
    await sheet.getByRole("button", { name: "Clear", exact: true }).click();
    await sheet.getByRole("button", { name: "A", exact: true }).click();
    await sheet.getByRole("button", { name: "Ctrl", exact: true }).click();
    await sheet.getByRole("button", { name: "Confirm" }).click();
    await waitFor(async () => (await stored()).trigger_hotkey === "ctrl+a", { what: "the confirmed trigger" });
    assert.equal(await field.inputValue(), "ctrl+a");
    assert.equal(await field.getAttribute("title"), "Custom macro trigger: ctrl+a");

    await field.click();
    await sheet.getByRole("button", { name: "Clear", exact: true }).click();
    await sheet.getByRole("button", { name: "Confirm" }).click();
    assert.equal(await field.getAttribute("aria-invalid"), "true");
    assert.equal((await stored()).trigger_hotkey, "ctrl+a");

    await field.click();
    await sheet.getByRole("button", { name: "Record Hotkey" }).click();
    await app.page.keyboard.down("Shift");
    await app.page.keyboard.down("Digit1");
    await app.page.keyboard.up("Digit1");
    await app.page.keyboard.up("Shift");
    const display = sheet.getByRole("status", { name: "Selected Combination" });
    assert.equal(await display.textContent(), "shift+!");
    // Escape ends a recording without closing the sheet.
    await sheet.getByRole("button", { name: "Record Hotkey" }).click();
    await app.page.keyboard.press("Escape");
    assert.equal(await display.textContent(), "None");
    await app.page.keyboard.down("Shift");
    await app.page.keyboard.up("Shift");
    await sheet.getByRole("button", { name: "Record Hotkey" }).click();
    await app.page.keyboard.down("Shift");
    await app.page.keyboard.down("Digit1");
    await app.page.keyboard.up("Digit1");
    await app.page.keyboard.up("Shift");
    await sheet.getByRole("button", { name: "Confirm" }).click();
    await waitFor(async () => (await stored()).trigger_hotkey === "shift+!", { what: "the recorded trigger" });
    assert.equal(await field.getAttribute("aria-invalid"), "false");

    await app.page.getByTitle("Reset to default trigger").click();
    assert.equal("trigger_hotkey" in (await stored()), false);
    assert.equal(await field.getAttribute("title"), "Default macro trigger: F9");
    assert.equal(await field.inputValue(), "F9");
  });
});

describe("arming and saving", () => {
  it("plays the macro the editor shows on its trigger, after Start", async () => {
    await open({ ...MACRO, actions: [] });
    await app.page.getByTitle("Key Press", { exact: true }).click();
    await inRow(0, "Edit").click();
    await rows().nth(0).getByLabel("Key").fill("b");
    await inRow(0, "Save").click();
    await app.page.getByTitle("Run Loop (Hold)").click();
    await app.page.evaluate(recordPlays);
    await app.page.getByTitle("Start Actions").click();
    await app.page.getByTitle("Stop Actions").waitFor();

    const armed = await waitFor(() => applied.find(({ args }) => args.active === true), { what: "the armed binding in the core" });
    assert.deepEqual(armed.reply, { ok: true, value: null });
    assert.equal(armed.args.combo, "F9");
    assert.equal(armed.args.script.trigger_mode, "one_shot");
    assert.deepEqual(armed.args.script.actions.map(({ type, data }) => [type, data]), [["KeyPress", "b"]]);

    await harness.inputLog();
    await harness.hook({ vk: F9 }, false);
    const started = await harness.waitForEvent((m) => m.event === "runtime-telemetry" && m.payload.event === "macro_started");
    assert.deepEqual(started.payload, { event: "macro_started", name: "Editor test", loop_count: 1 });
    // F9 is let go only once the key has been played: the executor reports the start before it
    // plays the first action, and letting go of a one-shot trigger stops the macro.
    const keys = [];
    await waitFor(
      async () => {
        keys.push(...(await harness.inputLog()).filter((record) => record.type === "keyboard"));
        return keys.length >= 2;
      },
      { what: "the macro's key press in the input log" },
    );
    await harness.hook({ vk: F9 }, true);
    assert.deepEqual(
      keys.map(({ vk, scan, flags }) => [vk, scan, flags]),
      [
        [0, SCAN_B, KEYEVENTF_SCANCODE],
        [0, SCAN_B, KEYEVENTF_SCANCODE | KEYEVENTF_KEYUP],
      ],
    );

    // The clip of each change of the armed flag decodes and plays in the browser.
    await app.page.getByTitle("Stop Actions").click();
    const plays = await waitFor(
      async () => {
        const seen = await app.page.evaluate(() => window.__plays);
        return seen.length === 2 && seen.every((play) => play.outcome !== "pending") && seen;
      },
      { what: "both sounds played" },
    );
    assert.deepEqual(plays, [
      { src: "/ui-on-sound.mp3", outcome: "played" },
      { src: "/ui-off-sound.mp3", outcome: "played" },
    ]);
  });

  it("puts the macro in the core's database on Save", async () => {
    await open();
    await app.page.getByTitle("Mouse Scroll", { exact: true }).click();
    await saveActions();
    const saved = await harness.call("get_script", { id: MACRO.id });
    assert.deepEqual(saved.actions, (await stored()).actions);
    assert.equal(saved.name, "Editor test");
    assert.equal(callsOf(app, "save_script").length, 1);
  });

  it("keeps a delay for text that is no number, and cuts a key text before an emoji, so the core takes the macro", async () => {
    await open();
    for (const [row, typed] of [[0, "5-"], [1, "+"], [2, "1e400"]]) {
      await inRow(row, "Edit").click();
      const field = rows().nth(row).getByLabel("Delay");
      await field.fill("");
      await field.pressSequentially(typed);
      await inRow(row, "Save").click();
    }
    assert.deepEqual(await rowTexts(), ["1Wait 1ms", "2Wait 2ms", "3Wait 3ms"]);

    await app.page.getByTitle("Key Press", { exact: true }).click();
    await inRow(3, "Edit").click();
    await rows().nth(3).getByLabel("Key").fill("k".repeat(31) + "😀");
    await inRow(3, "Save").click();
    assert.equal((await stored()).actions[3].data, "k".repeat(31));
    await saveActions();
    assert.equal((await harness.call("get_script", { id: MACRO.id })).actions[3].data, "k".repeat(31));
  });
});
