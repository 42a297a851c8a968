// A trigger recorded in the browser against the real core: the selector records Shift with 1 as the
// character it types and Control with the keypad's + by the keypad key, the core arms each, and the
// same keys pushed into the harness's hook play the macro; a key the core cannot watch is refused
// while recording, with the reason shown in the sheet, and the trigger stays as it was. Recording
// ends when every key is let go, in whatever order and under whatever name, and a click on the
// sheet's own controls ends it without being recorded. A trigger refused at Confirm is told in a
// toast; opening the sheet takes every toast away, which would cover its buttons, and the sheet
// says why itself.
import assert from "node:assert/strict";
import { describe, it } from "node:test";

import { callsOf, pageSuite, waitFor } from "./fixture.mjs";

const VK_LSHIFT = 0xa0;
const VK_LCONTROL = 0xa2;
const VK_1 = 0x31;
const VK_ADD = 0x6b;
// The stand-in keyboard types a letter by its scan code: B is 0x30.
const SCAN_B = 0x30;
const KEYEVENTF_SCANCODE = 0x8;

const MACRO = {
  id: "e2e-trigger",
  name: "Trigger test",
  description: "",
  actions: [{ _id: "k", type: "KeyPress", data: "b" }],
  loop_count: 1,
  trigger_mode: "one_shot",
};

// Every test opens the editor with MACRO armed, on a harness of its own.
const { withPage } = pageSuite({
  storage: { "keltrin-store-guest": JSON.stringify({ state: { activeScript: MACRO, isActive: true }, version: 0 }) },
});

const isStart = (event) => event.event === "runtime-telemetry" && event.payload?.event === "macro_started";

const MINUS_EQUALS = "Keltrin cannot watch the keys that type -, _, = and +.";

/** Plays the armed macro by pushing `keys` (virtual-key codes) down into the hook, then lets them go. */
async function fireWith(harness, keys, name) {
  await harness.inputLog();
  const seen = harness.events.length;
  for (const vk of keys) await harness.hook({ vk }, false);
  // Let go only once the macro has played: the executor reports the start before it plays the
  // first action, and letting go of a one-shot trigger stops it.
  const started = await harness.waitForEvent((event, index) => index >= seen && isStart(event), { what: "the macro's start" });
  assert.deepEqual(started.payload, { event: "macro_started", name, loop_count: 1 });
  // The macro's key reaches the stand-in SendInput: B by its scan code, pressed.
  const played = await waitFor(
    async () => (await harness.inputLog()).find((record) => record.type === "keyboard" && record.scan === SCAN_B),
    { what: "the macro's key press in the input log" },
  );
  for (const vk of [...keys].reverse()) await harness.hook({ vk }, true);
  assert.equal(played.flags, KEYEVENTF_SCANCODE);
}

/** The trigger field, the selector sheet and its display of the selection. */
function selector(page) {
  const sheet = page.getByRole("dialog");
  return { field: page.getByLabel("Macro trigger"), sheet, display: sheet.getByRole("status", { name: "Selected Combination" }) };
}

/**
 * The reason the open selector shows for a refused key, once it shows one, and that no toast said
 * it over the sheet.
 */
async function refusalShown(app, sheet, key) {
  const reason = await sheet.getByRole("alert").textContent();
  assert.ok(reason.startsWith(`The key "${key}" cannot be used in a hotkey. `), reason);
  assert.deepEqual(
    (await app.toasts()).filter((text) => text.includes("cannot be used")),
    [],
    "no toast covers the sheet",
  );
  return reason;
}

/**
 * Opens the selector once the toast holding `text` is shown, on the page's clock (installed before
 * the toast was made) held still: only 50 ms pass, far within a toast's own four seconds, so a
 * toast that is gone then was taken away by the opening. Returns the toasts the page still shows.
 */
async function toastsLeftOnOpening(app, field, text) {
  const toasts = app.page.locator("[data-sonner-toast]");
  await toasts.filter({ hasText: text }).waitFor();
  // Held a moment ahead of the page's time, read again when that moment has passed before it holds.
  await waitFor(
    async () => {
      try {
        await app.page.clock.pauseAt(await app.page.evaluate(() => Date.now() + 20));
        return true;
      } catch (error) {
        if (/to the past/.test(error.message)) return false;
        throw error;
      }
    },
    { what: "the page's clock held" },
  );
  await field.click();
  await app.page.getByRole("dialog").getByRole("button", { name: "Confirm" }).waitFor();
  await app.page.clock.runFor(50);
  // A toast being taken away is marked at once and leaves the document a moment later.
  return toasts.evaluateAll((shown) => shown.filter((toast) => toast.dataset.removed !== "true").map((toast) => toast.textContent));
}

/** Records `keys` (Playwright key names) in the open selector: each pressed in order, let go in reverse. */
async function record(page, sheet, keys) {
  await sheet.getByRole("button", { name: "Record Hotkey" }).click();
  for (const key of keys) await page.keyboard.down(key);
  for (const key of [...keys].reverse()) await page.keyboard.up(key);
}

/**
 * Confirms the selection and waits until the core holds it: its set_active_macro is answered, with
 * the macro still armed. Returns that call.
 */
async function confirmHeld(app, sheet, combo) {
  await sheet.getByRole("button", { name: "Confirm" }).click();
  const armed = await waitFor(
    () => callsOf(app, "set_active_macro").find((call) => call.args.combo === combo && call.reply),
    { what: `the set_active_macro with ${combo}` },
  );
  assert.deepEqual(armed.reply, { ok: true, value: null });
  assert.equal(armed.args.active, true);
  return armed;
}

describe("a recorded trigger", () => {
  it("records Shift+1 as shift+!, which the core arms and Shift+1 fires; refuses é with the reason", () =>
    withPage({}, async (app, harness) => {
      const { field, sheet, display } = selector(app.page);
      assert.equal(await field.getAttribute("title"), "Default macro trigger: F9");
      await field.click();

      // The key that types é on a French keyboard (its 2 key): the core could not read the
      // character, so the key is refused at once and the user told why.
      await sheet.getByRole("button", { name: "Record Hotkey" }).click();
      const input = await app.context.newCDPSession(app.page);
      const french2 = { key: "é", code: "Digit2", windowsVirtualKeyCode: 0x32 };
      await input.send("Input.dispatchKeyEvent", { type: "keyDown", text: "é", unmodifiedText: "é", ...french2 });
      await input.send("Input.dispatchKeyEvent", { type: "keyUp", ...french2 });
      assert.match(await refusalShown(app, sheet, "é"), /Keltrin watches only keys that type a plain ASCII character/);
      assert.equal(await display.textContent(), "f9", "the refused key left the selection as it was");

      await record(app.page, sheet, ["Shift", "Digit1"]);
      assert.equal(await display.textContent(), "shift+!");
      // The core holds the new binding once its set_active_macro is answered; the trigger's
      // auto-save follows a second later and changes nothing the core holds.
      const armed = await confirmHeld(app, sheet, "shift+!");
      const saved = await waitFor(() => callsOf(app, "save_script").find((call) => call.reply), { what: "the trigger's auto-save" });
      assert.equal(saved.args.script.trigger_hotkey, "shift+!");
      assert.equal(callsOf(app, "set_active_macro").at(-1), armed, "no later binding replaced it");

      await fireWith(harness, [VK_LSHIFT, VK_1], "Trigger test");
    }));

  it("records Ctrl with the keypad's + as ctrl+numpadadd, which those keys fire; refuses Shift+=, Ctrl+Pause and Shift+- with the reason", () =>
    withPage({}, async (app, harness) => {
      const { field, sheet, display } = selector(app.page);
      await field.click();
      await record(app.page, sheet, ["Control", "NumpadAdd"]);
      assert.equal(await display.textContent(), "ctrl+numpadadd");
      const armed = await confirmHeld(app, sheet, "ctrl+numpadadd");
      await waitFor(() => callsOf(app, "save_script").find((call) => call.reply), { what: "the trigger's auto-save" });
      await fireWith(harness, [VK_LCONTROL, VK_ADD], "Trigger test");

      // Each refused at the key the core cannot watch: recording ends, the selection is the trigger
      // from before, and the toast says why.
      const refused = [
        ["Shift", "Equal", "+", MINUS_EQUALS],
        ["Control", "Pause", "Pause", "Keltrin cannot watch the Pause key."],
        ["Shift", "Minus", "_", MINUS_EQUALS],
      ];
      for (const [modifier, key, name, reason] of refused) {
        await field.click();
        await sheet.getByRole("button", { name: "Record Hotkey" }).click();
        await app.page.keyboard.down(modifier);
        await app.page.keyboard.down(key);
        const shown = await refusalShown(app, sheet, name);
        assert.ok(shown.endsWith(reason), `${modifier}+${key}: ${shown}`);
        await sheet.getByRole("button", { name: "Record Hotkey" }).waitFor();
        assert.equal(await display.textContent(), "ctrl+numpadadd", `${modifier}+${key} left the selection as it was`);
        await app.page.keyboard.up(key);
        await app.page.keyboard.up(modifier);
        await sheet.getByRole("button", { name: "Confirm" }).click();
        await sheet.waitFor({ state: "detached" });
        assert.equal(await field.inputValue(), "ctrl+numpadadd");
      }
      assert.deepEqual(
        callsOf(app, "set_active_macro").slice(callsOf(app, "set_active_macro").indexOf(armed)).map((call) => call.args.combo),
        ["ctrl+numpadadd"],
        "no other trigger reached the core",
      );
      // The trigger still fires on the keys it was recorded with.
      await fireWith(harness, [VK_LCONTROL, VK_ADD], "Trigger test");
    }));

  it("ends recording when Shift and 1 are let go in either order; the record toggle and Confirm end it unrecorded", () =>
    withPage({}, async (app) => {
      const { field, sheet, display } = selector(app.page);
      const { keyboard } = app.page;
      const recordHotkey = sheet.getByRole("button", { name: "Record Hotkey" });
      await field.click();

      // Stopped by its toggle with Control held: the click is not recorded, and recording stays off.
      await recordHotkey.click();
      await keyboard.down("Control");
      await sheet.getByRole("button", { name: "Recording" }).click();
      await recordHotkey.waitFor();
      assert.equal(await sheet.getByRole("button", { name: "Recording" }).count(), 0, "the toggle's click did not start it again");
      assert.equal(await display.textContent(), "ctrl");
      await keyboard.up("Control");

      // The 1 is pressed as "!" and, let go after Shift, released as "1": it still ends its press.
      for (const order of [
        ["Digit1", "Shift"],
        ["Shift", "Digit1"],
      ]) {
        await recordHotkey.click();
        await keyboard.down("Shift");
        await keyboard.down("Digit1");
        for (const key of order) await keyboard.up(key);
        await recordHotkey.waitFor();
        assert.equal(await display.textContent(), "shift+!", `let go ${order.join(", then ")}`);
      }

      // Record Hotkey, then Confirm: the click confirms the selection, not the left button.
      await recordHotkey.click();
      await confirmHeld(app, sheet, "shift+!");
      assert.deepEqual(
        callsOf(app, "set_active_macro").filter((call) => call.args.combo !== "F9").map((call) => call.args.combo),
        ["shift+!"],
        "no other trigger reached the core",
      );
    }));

  it("refuses at Confirm the Active Hotkey's keys with a toast; opened again, the sheet says why and no toast covers it", () =>
    withPage({}, async (app) => {
      const { field, sheet } = selector(app.page);
      await app.page.clock.install();
      await field.click();
      await sheet.getByRole("button", { name: "F9", exact: true }).click();
      await sheet.getByRole("button", { name: "F10", exact: true }).click();
      await sheet.getByRole("button", { name: "Confirm" }).click();
      await sheet.waitFor({ state: "detached" });
      assert.equal(await field.getAttribute("aria-invalid"), "true");

      assert.deepEqual(await toastsLeftOnOpening(app, field, 'The trigger "f10" cannot be used'), []);
      assert.equal(
        await sheet.getByRole("alert").textContent(),
        'The trigger "f10" cannot be used. The Active Hotkey "F10" names the same keys: one press cannot both run the macro and arm or disarm it.',
      );
      assert.deepEqual(
        callsOf(app, "set_active_macro").map((call) => call.args.combo),
        ["F9"],
        "the refused trigger never reached the core",
      );
    }));

  it("opened while a toast says the armed trigger will not fire, the sheet takes it away", () =>
    withPage(
      { storage: { "keltrin-store-guest": JSON.stringify({ state: { activeScript: { ...MACRO, trigger_hotkey: "ctrl+pause" }, isActive: true }, version: 0 }) } },
      async (app) => {
        // The toast comes at the start: the page starts again on the installed clock.
        await app.page.clock.install();
        await app.page.reload();
        const { field } = selector(app.page);
        assert.deepEqual(await toastsLeftOnOpening(app, field, 'The armed macro\'s trigger "ctrl+pause" will not fire'), []);
      },
    ));
});
