// The page against the real core: its first start, the armed flag flipped from a hook event, a
// trigger that then plays the macro, and the restart while armed.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";

import { callsOf, launchBrowser, openPage, servePage, startHarness, waitFor } from "./fixture.mjs";

const F9 = 120;
const F10 = 121;

let browser;
let server;
before(async () => {
  browser = await launchBrowser();
  server = await servePage();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

describe("store and native sync", () => {
  it("first start with empty storage: the default macro, disarmed, bound to F9", async () => {
    const harness = await startHarness();
    const app = await openPage(browser, { server, harness });
    try {
      const first = await waitFor(() => callsOf(app, "set_active_macro")[0], { what: "the first set_active_macro" });
      const store = await app.page.evaluate(() => JSON.parse(localStorage.getItem("keltrin-store-guest") ?? "null"));
      assert.equal(store, null, "nothing is written before the first change");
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
      assert.ok(callsOf(app, "plugin:event|listen").some((call) => call.args.event === "toggle-active"));
      assert.deepEqual(await app.violations(), []);
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
      await harness.close();
    }
  });
});
