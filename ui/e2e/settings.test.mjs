// The settings view against the real core: the update check on every visit, a recorded hotkey that
// the core then fires on, the sound switch, and the update button's install flow with its progress
// channel (the updater's answers scripted by the test, restart_app held back from the harness).
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";

import { callsOf, launchBrowser, openPage, servePage, startHarness, waitFor } from "./fixture.mjs";

const F8 = { vk: 119 };
const F10 = { vk: 121 };
const STORE_KEY = "keltrin-store-guest";
const IN_SETTINGS = { [STORE_KEY]: JSON.stringify({ state: { currentView: "settings" }, version: 0 }) };
const HINT = ". Please reinstall the app manually from the latest release.";

let browser;
let server;
let harness;
before(async () => {
  browser = await launchBrowser();
  server = await servePage();
  harness = await startHarness();
});
after(async () => {
  await harness?.close();
  await browser?.close();
  await server?.close();
});

const storedState = (app) => app.page.evaluate((key) => JSON.parse(localStorage.getItem(key) ?? "null"), STORE_KEY);
const answeredSyncs = (app) => callsOf(app, "set_active_macro").filter((call) => call.reply);
const isStart = (event) => event.event === "runtime-telemetry" && event.payload?.event === "macro_started";

/** A promise the test settles later, with its resolve and reject. */
function held() {
  let resolve;
  let reject;
  const promise = new Promise((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

async function withPage(options, body) {
  const app = await openPage(browser, { server, harness, storage: IN_SETTINGS, ...options });
  try {
    await body(app);
    assert.deepEqual(await app.violations(), [], "the page runs without policy violations");
    assert.deepEqual(app.errors, [], "the page throws nothing");
  } finally {
    await app.close();
  }
}

const updateButton = (app) => app.page.locator("section", { has: app.page.getByRole("heading", { name: "Version" }) }).getByRole("button");

describe("settings view", () => {
  it("checks for an update on opening: Checking updates..., then Up to date", async () => {
    const check = held();
    await withPage({ answer: (cmd) => (cmd === "plugin:updater|check" ? check.promise : undefined) }, async (app) => {
      await updateButton(app).getByText("Checking updates...").waitFor();
      assert.equal(await updateButton(app).isDisabled(), true);
      check.resolve({ ok: true, value: null });
      await updateButton(app).getByText("Up to date").waitFor();
      assert.equal(callsOf(app, "plugin:updater|check").length, 1);
    });
  });

  it("a recorded hotkey reaches the core, which then plays the armed macro on it", () =>
    withPage({}, async (app) => {
      await waitFor(() => answeredSyncs(app).length >= 1, { what: "the first set_active_macro" });
      const field = app.page.locator("section", { has: app.page.getByRole("heading", { name: "Default Actions Hotkey" }) }).getByRole("button");
      await field.click();
      await field.getByText("Esc to cancel").waitFor();
      await app.page.keyboard.press("F8");
      await waitFor(() => answeredSyncs(app).some((call) => call.args.combo === "F8"), { what: "a sync with the new trigger" });
      assert.equal((await storedState(app)).state.comboHotkey, "F8");

      await harness.hook(F10, false);
      await harness.hook(F10, true);
      await waitFor(() => answeredSyncs(app).some((call) => call.args.active && call.args.combo === "F8"), { what: "the arming sync" });
      const seen = harness.events.length;
      await harness.hook(F8, false);
      await harness.waitForEvent((event, index) => index >= seen && isStart(event), { what: "the macro's start on F8" });
      await harness.hook(F8, true);
      // Leave the core disarmed for the next test.
      await harness.hook(F10, false);
      await harness.hook(F10, true);
      await waitFor(() => answeredSyncs(app).at(-1)?.args.active === false, { what: "the disarming sync" });
    }));

  it("the sound switch sets isMuted", () =>
    withPage({}, async (app) => {
      const sound = app.page.getByRole("switch", { name: "App Sound" });
      assert.equal(await sound.getAttribute("aria-checked"), "true");
      await sound.click();
      await waitFor(async () => (await storedState(app))?.state.isMuted === true, { what: "isMuted stored" });
      await sound.click();
      await waitFor(async () => (await storedState(app))?.state.isMuted === false, { what: "isMuted cleared" });
    }));

  it("installs an offered update with its progress, then asks the core to restart", async () => {
    const install = held();
    let channel;
    const answer = (cmd, args) => {
      if (cmd === "plugin:updater|check") return { ok: true, value: { rid: 3, version: "0.0.21", currentVersion: "0.0.20" } };
      if (cmd === "plugin:updater|download_and_install") {
        channel = args.onEvent;
        return install.promise;
      }
      if (cmd === "restart_app") return { ok: true, value: null };
      return undefined;
    };
    await withPage({ answer }, async (app) => {
      await updateButton(app).getByText("Version 0.0.21 available - Click to install").click();
      await updateButton(app).getByText("Downloading 0%").waitFor();
      const [call] = callsOf(app, "plugin:updater|download_and_install");
      assert.equal(call.args.rid, 3, "the install names the offered update");
      assert.equal(typeof channel, "number", "the channel travels as its id");
      const send = (message) => app.page.evaluate(([id, m]) => window.__SHELL_INTERNALS__.deliver(id, m), [channel, message]);
      await send({ event: "Started", data: { contentLength: 300 } });
      for (const percent of [33, 67, 100]) {
        await send({ event: "Progress", data: { chunkLength: 100 } });
        await updateButton(app).getByText(`Downloading ${percent}%`).waitFor();
      }
      await send({ event: "Finished" });
      assert.equal(callsOf(app, "restart_app").length, 0, "no restart before the install completes");
      install.resolve({ ok: true, value: null });
      await waitFor(() => callsOf(app, "restart_app").length === 1, { what: "restart_app" });
    });
  });

  it("a package whose signature does not verify shows the reinstall hint, and a click checks again", async () => {
    const answer = (cmd) => {
      if (cmd === "plugin:updater|check") return { ok: true, value: { rid: 3, version: "0.0.21" } };
      if (cmd === "plugin:updater|download_and_install") return { ok: false, error: "The signature verification failed" };
      return undefined;
    };
    await withPage({ answer }, async (app) => {
      await updateButton(app).getByText("Version 0.0.21 available - Click to install").click();
      await updateButton(app).getByText(`Update failed: The signature verification failed${HINT}`).click();
      await waitFor(() => callsOf(app, "plugin:updater|check").length === 2, { what: "the second check" });
      assert.equal(callsOf(app, "restart_app").length, 0);
    });
  });
});
