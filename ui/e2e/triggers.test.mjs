// A trigger recorded in the browser against the real core: the selector records Shift with 1 as the
// character it types, the core arms it, and Shift with 1 pushed into the harness's hook plays the
// macro; a key whose character the core cannot read is refused while recording, with the reason.
import assert from "node:assert/strict";
import { describe, it } from "node:test";

import { callsOf, pageSuite, startHarness, waitFor } from "./fixture.mjs";

const openSuitePage = pageSuite();

const VK_LSHIFT = 0xa0;
const VK_1 = 0x31;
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

const isStart = (event) => event.event === "runtime-telemetry" && event.payload?.event === "macro_started";

describe("a recorded trigger", () => {
  it("records Shift+1 as shift+!, which the core arms and Shift+1 fires; refuses é with the reason", async () => {
    const harness = await startHarness();
    const app = await openSuitePage({
      harness,
      storage: { "keltrin-store-guest": JSON.stringify({ state: { activeScript: MACRO, isActive: true }, version: 0 }) },
    });
    try {
      const field = app.page.getByLabel("Macro trigger");
      assert.equal(await field.getAttribute("title"), "Default macro trigger: F9");
      const sheet = app.page.getByRole("dialog");
      const display = sheet.getByRole("status", { name: "Selected Combination" });
      await field.click();

      // The key that types é on a French keyboard (its 2 key): the core could not read the
      // character, so the key is refused at once and the user told why.
      await sheet.getByRole("button", { name: "Record Hotkey" }).click();
      const input = await app.context.newCDPSession(app.page);
      const french2 = { key: "é", code: "Digit2", windowsVirtualKeyCode: 0x32 };
      await input.send("Input.dispatchKeyEvent", { type: "keyDown", text: "é", unmodifiedText: "é", ...french2 });
      await input.send("Input.dispatchKeyEvent", { type: "keyUp", ...french2 });
      const toast = app.page.locator("[data-sonner-toast]", { hasText: 'The key "é" cannot be used in a hotkey' });
      await toast.waitFor();
      assert.match(await toast.textContent(), /Use a key that types an ASCII character/);
      assert.equal(await display.textContent(), "f9", "the refused key left the selection as it was");

      await sheet.getByRole("button", { name: "Record Hotkey" }).click();
      await app.page.keyboard.down("Shift");
      await app.page.keyboard.down("Digit1");
      await app.page.keyboard.up("Digit1");
      await app.page.keyboard.up("Shift");
      assert.equal(await display.textContent(), "shift+!");
      await sheet.getByRole("button", { name: "Confirm" }).click();

      // The core holds the new binding once its set_active_macro is answered; the trigger's
      // auto-save follows a second later and changes nothing the core holds.
      const armed = await waitFor(
        () => callsOf(app, "set_active_macro").find((call) => call.args.combo === "shift+!" && call.reply),
        { what: "the set_active_macro with the recorded trigger" },
      );
      assert.deepEqual(armed.reply, { ok: true, value: null });
      assert.equal(armed.args.active, true);
      const saved = await waitFor(() => callsOf(app, "save_script").find((call) => call.reply), { what: "the trigger's auto-save" });
      assert.equal(saved.args.script.trigger_hotkey, "shift+!");
      assert.equal(callsOf(app, "set_active_macro").at(-1), armed, "no later binding replaced it");

      // Shift, then the 1 key, let go only once the macro has played: the executor reports the
      // start before it plays the first action, and letting go of a one-shot trigger stops it.
      await harness.inputLog();
      const seen = harness.events.length;
      await harness.hook({ vk: VK_LSHIFT }, false);
      await harness.hook({ vk: VK_1 }, false);
      const started = await harness.waitForEvent((event, index) => index >= seen && isStart(event), { what: "the macro's start" });
      assert.deepEqual(started.payload, { event: "macro_started", name: "Trigger test", loop_count: 1 });
      // The macro's key reaches the stand-in SendInput: B by its scan code, pressed.
      const played = await waitFor(
        async () => (await harness.inputLog()).find((record) => record.type === "keyboard" && record.scan === SCAN_B),
        { what: "the macro's key press in the input log" },
      );
      await harness.hook({ vk: VK_1 }, true);
      await harness.hook({ vk: VK_LSHIFT }, true);
      assert.equal(played.flags, KEYEVENTF_SCANCODE);
      assert.deepEqual(await app.violations(), []);
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
      await harness.close();
    }
  });
});
