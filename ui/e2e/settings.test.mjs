// The settings view against the real core: the update check on every visit, a recorded hotkey that
// the core then fires on, the sound switch, and the update button's install flow: against the
// harness's real updater asking a server of the test's own for a package it signed (the download's
// progress, the install on the stand-in desktop, the restart; a tampered package), and with the
// updater's answers scripted where the test needs exact channel messages.
// A long update failure wraps inside the column of the program's 1024x768 window.
import assert from "node:assert/strict";
import { createHash, generateKeyPairSync, randomBytes, sign } from "node:crypto";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { callsOf, pageSuite, startHarness, subscribed, waitFor } from "./fixture.mjs";

// Every page opens in the settings view over the file's harness, unless a test says otherwise.
const openSuitePage = pageSuite(() => ({ harness, storage: IN_SETTINGS }));
const { withPage } = openSuitePage;

const F8 = { vk: 119 };
const F10 = { vk: 121 };
const STORE_KEY = "keltrin-store-guest";
const IN_SETTINGS = { [STORE_KEY]: JSON.stringify({ state: { currentView: "settings" }, version: 0 }) };
const HINT = ". Please reinstall the app manually from the latest release.";
// What the harness's updater asks for: the Linux builds' target and the program's version.
const CHECK_PATH = "/api/update/linux-x86_64/0.0.20";

let harness;
before(async () => {
  harness = await startHarness();
});
after(async () => {
  await harness?.close();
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

/**
 * A minisign key pair made for the test, in the file layouts the updater reads: `pubkey` is the
 * Base64 of the public-key file (the harness's --update-pubkey), `signature(data)` the Base64 of a
 * signature file of the prehashed form (the BLAKE2b-512 of the data is signed, then that signature
 * with the trusted comment).
 */
function minisignKey() {
  const { publicKey, privateKey } = generateKeyPairSync("ed25519");
  const keyId = randomBytes(8);
  const raw = Buffer.from(publicKey.export({ format: "jwk" }).x, "base64url");
  const publicFile = `untrusted comment: minisign public key\n${Buffer.concat([Buffer.from("Ed"), keyId, raw]).toString("base64")}\n`;
  return {
    pubkey: Buffer.from(publicFile).toString("base64"),
    signature(data) {
      const signed = sign(null, createHash("blake2b512").update(data).digest(), privateKey);
      const comment = "timestamp:1767605400\tfile:keltrin-update";
      const global = sign(null, Buffer.concat([signed, Buffer.from(comment)]), privateKey);
      const file =
        "untrusted comment: signature from minisign secret key\n" +
        `${Buffer.concat([Buffer.from("ED"), keyId, signed]).toString("base64")}\n` +
        `trusted comment: ${comment}\n${global.toString("base64")}\n`;
      return Buffer.from(file).toString("base64");
    },
  };
}

const PIECE = 16 * 1024;
/** 64 KiB that the Linux install step takes for a program (a script). */
const packageBytes = () => Buffer.concat([Buffer.from("#!/bin/sh\necho updated\n"), Buffer.alloc(4 * PIECE - 23, "#")]);

/**
 * The update server on 127.0.0.1. The first check (the harness's start-up check, which would
 * install at once) finds nothing; every later one is offered 0.0.21 with `body` at /pkg, under
 * `signature`. The package goes out in pieces of 16 KiB with its length announced; with `hold` the
 * last piece waits for release(), so the page shows a share of the download before its end
 * whatever the timing.
 */
async function serveUpdates({ body, signature, hold = false }) {
  const checks = [];
  const downloads = [];
  let release;
  const released = hold ? new Promise((done) => (release = done)) : Promise.resolve();
  const server = createServer((request, response) => {
    const { pathname } = new URL(request.url, "http://127.0.0.1");
    if (pathname.startsWith("/api/update/")) {
      checks.push(pathname);
      if (checks.length === 1) return response.writeHead(204).end();
      const description = {
        version: "0.0.21",
        notes: "Faster playback",
        pub_date: "2026-01-05T09:30:00Z",
        platforms: { "linux-x86_64": { url: `${base}/pkg`, signature } },
      };
      return response.writeHead(200, { "content-type": "application/json" }).end(JSON.stringify(description));
    }
    if (pathname !== "/pkg") return response.writeHead(404).end();
    downloads.push(pathname);
    response.writeHead(200, { "content-type": "application/octet-stream", "content-length": body.length });
    const last = body.length - PIECE;
    for (let at = 0; at < last; at += PIECE) response.write(body.subarray(at, at + PIECE));
    released.then(() => response.end(body.subarray(last)));
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  const base = `http://127.0.0.1:${server.address().port}`;
  return {
    endpoint: `${base}/api/update/{{target}}/{{current_version}}`,
    checks,
    downloads,
    release: () => release?.(),
    close: () => {
      release?.();
      server.closeAllConnections();
      return new Promise((done) => server.close(done));
    },
  };
}

/**
 * Runs `body` with a harness of its own whose updater asks `updates`, once its start-up check has
 * been answered; its temporary folder, where the install step writes a package, is `staging`.
 */
async function withUpdateHarness(updates, key, body) {
  const staging = mkdtempSync(join(tmpdir(), "keltrin-e2e-staging-"));
  const own = await startHarness({
    args: ["--update-endpoint", updates.endpoint, "--update-pubkey", key.pubkey],
    // The loopback server directly, not the closed proxy the fixture names for everything else.
    env: { TMPDIR: staging, no_proxy: "127.0.0.1", NO_PROXY: "127.0.0.1" },
  });
  try {
    await waitFor(() => updates.checks.length >= 1, { what: "the start-up update check" });
    await body(own, staging);
  } finally {
    await own.close();
    await updates.close();
    rmSync(staging, { recursive: true, force: true });
  }
}

/** The packages the install step wrote into `staging`, each as its bytes. */
const stagedPackages = (staging) =>
  readdirSync(staging)
    .filter((name) => name.startsWith("keltrin-update-"))
    .map((folder) => readFileSync(join(staging, folder, "keltrin-update")));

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

  it("wraps a long update failure inside the column of a 1024x768 window", async () => {
    const reason =
      `error sending request for url (https://updates.invalid/api/update/linux-x86_64/0.0.20?${"x".repeat(400)}): ` +
      "the connection was refused by the server ".repeat(12).trim();
    const answer = (cmd) => (cmd === "plugin:updater|check" ? { ok: false, error: reason } : undefined);
    await withPage({ answer, viewport: { width: 1024, height: 768 } }, async (app) => {
      await updateButton(app).getByText(`Update failed: ${reason}`).waitFor();
      const overflow = await app.page.evaluate(() => {
        const column = document.querySelector('div[aria-label="Settings"]');
        const button = column.querySelector("section:last-of-type button").getBoundingClientRect();
        const page = document.documentElement;
        return {
          column: column.scrollWidth - column.clientWidth,
          page: page.scrollWidth - page.clientWidth,
          buttonPastColumn: button.right > column.getBoundingClientRect().right,
        };
      });
      assert.deepEqual(overflow, { column: 0, page: 0, buttonPastColumn: false });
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

      await waitFor(() => subscribed(app, "toggle-active"), { what: "the toggle-active subscription" });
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

  it("installs an update the server offers with a signed package, showing its progress, then restarts", async () => {
    const key = minisignKey();
    const body = packageBytes();
    const updates = await serveUpdates({ body, signature: key.signature(body), hold: true });
    await withUpdateHarness(updates, key, async (own, staging) => {
      await withPage({ harness: own, forwardUpdater: true }, async (app) => {
        await updateButton(app).getByText("Version 0.0.21 available - Click to install").click();
        // Three of the four pieces have come: 49152 of 65536 bytes.
        await updateButton(app).getByText("Downloading 75%").waitFor();
        assert.equal(own.restarted, false, "no restart while the package is still coming");
        updates.release();
        await waitFor(() => own.restarted, { what: "the harness's restart" });
        assert.deepEqual(await own.exited, { code: 0, signal: null });
        const [install] = callsOf(app, "plugin:updater|download_and_install");
        assert.deepEqual(install.reply, { ok: true, value: null });
        assert.equal(callsOf(app, "restart_app").length, 1);
      });
      assert.deepEqual(stagedPackages(staging), [body], "the install step got exactly the verified bytes");
      assert.deepEqual(updates.checks, [CHECK_PATH, CHECK_PATH]);
      assert.equal(updates.downloads.length, 1);
    });
  });

  it("a package that does not match its signature shows the reinstall hint, installs nothing, and a click checks again", async () => {
    const key = minisignKey();
    const body = packageBytes();
    const tampered = Buffer.from(body);
    tampered[tampered.length - 1] ^= 1;
    const updates = await serveUpdates({ body: tampered, signature: key.signature(body) });
    await withUpdateHarness(updates, key, async (own, staging) => {
      await withPage({ harness: own, forwardUpdater: true }, async (app) => {
        await updateButton(app).getByText("Version 0.0.21 available - Click to install").click();
        await updateButton(app)
          .getByText(`Update failed: The signature verification failed: the package does not match its signature${HINT}`)
          .click();
        await updateButton(app).getByText("Version 0.0.21 available - Click to install").waitFor();
        assert.equal(updates.checks.length, 3, "the start-up check, the view's, and the one after the failure");
        assert.equal(callsOf(app, "restart_app").length, 0);
      });
      assert.equal(own.restarted, false);
      assert.deepEqual(stagedPackages(staging), [], "nothing unverified is written");
    });
  });

  it("rounds the progress of each channel message, and restarts only once the install has replied", async () => {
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
});
