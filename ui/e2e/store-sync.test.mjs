// The page against the real core: its first start, the armed flag flipped from a hook event, a
// trigger that then plays the macro, the restart while armed, and the disarm after the core refuses
// a macro.
import assert from "node:assert/strict";
import { describe, it } from "node:test";

import { callsOf, pageSuite, startHarness, subscribed, waitFor } from "./fixture.mjs";

const openSuitePage = pageSuite();
const { withPage } = openSuitePage;

const F9 = { vk: 120 };
const F10 = { vk: 121 };
const LEFT_DOWN = 0x0002;
const STORE_KEY = "keltrin-store-guest";


const isStart = (event) => event.event === "runtime-telemetry" && event.payload?.event === "macro_started";
const storedState = (app) => app.page.evaluate((key) => JSON.parse(localStorage.getItem(key) ?? "null"), STORE_KEY);
const answeredSyncs = (app) => callsOf(app, "set_active_macro").filter((call) => call.reply);

/**
 * Holds `input` down until the core reports a macro start and `whileHeld` (if given) has yielded,
 * then releases it; yields what `whileHeld` yielded. The executor reports the start before it plays
 * the first action, and letting go stops the macro: what the macro plays is waited for while held.
 */
async function press(harness, input, whileHeld = async () => undefined) {
  const seen = harness.events.length;
  await harness.hook(input, false);
  await harness.waitForEvent((event, index) => index >= seen && isStart(event), { what: "the macro's start" });
  const result = await whileHeld();
  await harness.hook(input, true);
  return result;
}

describe("store and native sync", () => {
  it("first start with empty storage: the default macro, disarmed, bound to F9", () =>
    withPage({}, async (app) => {
      const first = await waitFor(() => answeredSyncs(app)[0], { what: "the first set_active_macro" });
      assert.deepEqual(first.reply, { ok: true, value: null }, "the core takes the default macro");
      assert.equal(await storedState(app), null, "nothing is written before the first change");
      assert.equal(first.args.active, false);
      assert.equal(first.args.combo, "F9");
      assert.equal(first.args.toggleHotkey, "F10");
      assert.equal(first.args.script.name, "New Macro");
      assert.deepEqual(
        first.args.script.actions.map(({ type, data }) => [type, data]),
        [["MouseHold", "Left"], ["Delay", 42], ["MouseRelease", "Left"], ["Delay", 42], ["MouseHold", "Right"], ["Delay", 42], ["MouseRelease", "Right"], ["Delay", 42]],
      );
      for (const action of first.args.script.actions) assert.match(action._id, /^[0-9a-f-]{36}$/);
      await app.page.waitForFunction(() => document.title === "Keltrin v0.0.20");
      assert.deepEqual(app.titles, ["Keltrin v0.0.20"]);
      // The start-up order: the sidebar's listing (its first call asks which library answers),
      // the toggle subscription, the title, then the first sync.
      const firstOf = (match) => app.calls.findIndex(match);
      const order = [
        firstOf((call) => call.cmd === "ping"),
        firstOf((call) => call.cmd === "plugin:event|listen" && call.args.event === "toggle-active"),
        firstOf((call) => call.cmd === "plugin:window|set_title"),
        firstOf((call) => call.cmd === "set_active_macro"),
      ];
      assert.ok(order.every((index, at) => index >= 0 && (at === 0 || index > order[at - 1])), `start-up calls in order: ${app.calls.map((call) => call.cmd).join(", ")}`);
      await app.page.getByText("New Macro", { exact: true }).waitFor();
    }));

  it("the toggle hotkey arms the page in any view, the next sync arms the core, and the trigger plays; a reload starts armed", () =>
    withPage({ storage: { [STORE_KEY]: JSON.stringify({ state: { currentView: "settings" }, version: 0 }) } }, async (app, harness) => {
      await waitFor(() => answeredSyncs(app).length === 1, { what: "the first set_active_macro" });
      // The toggle reaches the page only once its subscription has been answered.
      await waitFor(() => subscribed(app, "toggle-active"), { what: "the toggle-active subscription" });
      await harness.hook(F10, false);
      await harness.hook(F10, true);
      const armed = await waitFor(() => answeredSyncs(app).find((call) => call.args.active), { what: "an arming set_active_macro" });
      assert.deepEqual(armed.reply, { ok: true, value: null });
      assert.equal((await storedState(app)).state.isActive, true);
      assert.equal((await storedState(app)).state.currentView, "settings");

      await harness.inputLog();
      const played = await press(harness, F9, () =>
        waitFor(async () => {
          const log = await harness.inputLog();
          return log.find((record) => record.type === "mouse" && record.flags & LEFT_DOWN);
        }, { what: "the macro's first mouse press in the input log" }),
      );
      assert.ok(played);

      const before = callsOf(app, "set_active_macro").length;
      await app.page.reload();
      const first = await waitFor(() => answeredSyncs(app)[before], { what: "the reloaded page's first set_active_macro" });
      assert.equal(first.args.active, true);
      assert.deepEqual(first.args.script, armed.args.script);
    }));

  it("editing the description sends the macro again, and Save Changes puts it in the core's library", () =>
    withPage({}, async (app, harness) => {
      await waitFor(() => answeredSyncs(app).length === 1, { what: "the first set_active_macro" });
      await app.page.getByTitle("Edit Description").click();
      await app.page.getByPlaceholder("Macro Name").fill("");
      await app.page.getByPlaceholder("What does this macro do?").fill("clicks both buttons");
      await app.page.getByRole("button", { name: "Save Changes" }).click();
      await app.page.getByRole("dialog").waitFor({ state: "detached" });

      const synced = await waitFor(() => answeredSyncs(app).find((call) => call.args.script.description === "clicks both buttons"), {
        what: "a set_active_macro with the new description",
      });
      assert.equal(synced.args.script.name, "");
      const saved = await waitFor(() => callsOf(app, "save_script").find((call) => call.reply), { what: "the save" });
      assert.deepEqual(saved.reply, { ok: true, value: null });
      const library = await harness.call("list_scripts");
      assert.equal(library.length, 1);
      assert.equal(library[0].id, synced.args.script.id);
      assert.equal(library[0].name, "");
      assert.equal(library[0].description, "clicks both buttons");
      assert.deepEqual(library[0].actions, synced.args.script.actions);
      await app.page.getByText("clicks both buttons").waitFor();
    }));

  it("a call the core cannot read is refused at once with the bridge's text, as in the window", () =>
    withPage({}, async (app) => {
      const refusals = await app.page.evaluate(async () => {
        const deep = (levels) => (levels ? [deep(levels - 1)] : 0);
        const refusal = (args) => window.__SHELL_INTERNALS__.invoke("save_script", args).then((value) => ({ value }), (error) => error);
        return [await refusal({ script: { name: "half \ud83d" } }), await refusal({ script: deep(200) })];
      });
      assert.match(refusals[0], /^a bridge message must be JSON: unexpected end of hex escape at line 1 column \d+$/);
      assert.match(refusals[1], /^a bridge message must be JSON: recursion limit exceeded at line 1 column \d+$/);
      // The harness goes on: a later call is answered.
      assert.equal(await app.page.evaluate(() => window.__SHELL_INTERNALS__.invoke("ping")), "pong");
    }));

  it("a macro the core refuses disarms the core instead of leaving the previous one armed", async () => {
    const harness = await startHarness();
    try {
      await withPage({ harness, storage: { [STORE_KEY]: JSON.stringify({ state: { isActive: true }, version: 0 }) } }, async (app) => {
        const first = await waitFor(() => answeredSyncs(app)[0], { what: "the first set_active_macro" });
        assert.deepEqual([first.args.active, first.reply.ok], [true, true], "the default macro is armed");
        await press(harness, F9);

        // An imported macro with a fractional delay, as the next start finds it in the store.
        const bad = { ...first.args.script, name: "Imported", actions: [{ _id: "d1", type: "Delay", data: 1.5 }] };
        const stored = JSON.stringify({ state: { activeScript: bad, isActive: true }, version: 0 });
        await app.page.evaluate(([key, value]) => localStorage.setItem(key, value), [STORE_KEY, stored]);
        const before = callsOf(app, "set_active_macro").length;
        await app.page.reload();
        // The toast goes after a few seconds: its text is taken as soon as it shows, not after the
        // calls below have been looked at, which on a busy machine can take longer than that.
        const toastText = app.page.locator("[data-sonner-toast]", { hasText: "The core refused this macro" }).first().textContent();
        toastText.catch(() => {}); // a failure is seen where it is awaited
        const [refused, disarm] = await waitFor(
          () => {
            const later = answeredSyncs(app).slice(before);
            return later.length >= 2 && later;
          },
          { what: "the refused call and the disarming call" },
        );
        assert.equal(refused.args.script.name, "Imported");
        assert.equal(refused.reply.ok, false);
        assert.equal(typeof refused.reply.error, "string");
        assert.equal(disarm.args.active, false);
        assert.deepEqual(disarm.args.script.actions, []);
        assert.deepEqual(disarm.reply, { ok: true, value: null });
        assert.ok((await toastText).includes(refused.reply.error), "the toast gives the core's reason");
      });

      // F9 again, with the toggle pressed while it is down: once the toggle's event is out, the
      // hook thread has read the F9 press too. Nothing may start.
      const seen = harness.events.length;
      await harness.inputLog();
      await harness.hook(F9, false);
      await harness.hook(F10, false);
      await harness.waitForEvent((event, index) => index >= seen && event.event === "toggle-active", { what: "the toggle" });
      await harness.hook(F10, true);
      await harness.hook(F9, true);
      await harness.call("ping");
      assert.deepEqual(harness.events.slice(seen).filter(isStart), [], "the refused macro's trigger starts nothing");
      assert.deepEqual((await harness.inputLog()).filter((record) => record.type === "mouse"), []);
    } finally {
      await harness.close();
    }
  });
});
