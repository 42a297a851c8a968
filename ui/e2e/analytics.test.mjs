// The page's analytics script against a host that takes the connection and never answers, as behind
// a proxy that hangs: the page is drawn and works while the script's request is still open.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";

import { launchBrowser, openPage, serveNoAnswer, servePage, startHarness, waitFor } from "./fixture.mjs";

describe("analytics script", () => {
  let browser;
  let host;
  let server;
  before(async () => {
    browser = await launchBrowser();
    host = await serveNoAnswer();
    server = await servePage({ analyticsScript: `${host.url}script.js` });
  });
  after(async () => {
    await browser?.close();
    await server?.close();
    await host?.close();
  });

  it("a host that never answers holds up neither the first paint nor the page", async () => {
    const harness = await startHarness();
    // The load event waits for every script of the page, this one too: opening waits for less.
    const app = await openPage(browser, { server, harness, until: "commit" });
    try {
      await waitFor(() => host.received.some((bytes) => bytes.startsWith("GET /script.js ")), {
        what: "the analytics script's request at the host",
      });
      await app.page.waitForFunction(() => performance.getEntriesByName("first-contentful-paint").length > 0);
      // The page's own content, drawn and in use: the default macro's eight actions, and a ninth
      // from the palette.
      const rows = app.page.locator("[data-action-row]");
      await waitFor(async () => (await rows.count()) === 8, { what: "the default macro's actions" });
      await app.page.getByTitle("Delay", { exact: true }).click();
      await waitFor(async () => (await rows.count()) === 9, { what: "the action added from the palette" });

      const script = await app.page.evaluate((address) => {
        const element = document.querySelector(`script[src="${address}"]`);
        const own = document.querySelector('script[type="module"]');
        return {
          async: element.async,
          siteId: element.dataset.siteId,
          crossOrigin: element.crossOrigin,
          nonce: element.nonce,
          ownNonce: own.nonce,
          // A resource's timing entry is written once its response has ended.
          finished: performance.getEntriesByName(address).length > 0,
        };
      }, `${host.url}script.js`);
      assert.equal(script.finished, false, "the page was drawn while the script was still loading");
      assert.equal(script.async, true);
      assert.equal(script.crossOrigin, "anonymous");
      assert.ok(script.siteId && !script.siteId.includes("%"), `the build's site identifier: ${script.siteId}`);
      assert.ok(script.nonce && script.nonce === script.ownNonce, "the served nonce, as the page's own script has it");
      assert.deepEqual(await app.violations(), [], "the page runs without policy violations");
      assert.deepEqual(app.errors, [], "the page throws nothing");
    } finally {
      await app.close();
      await harness.close();
    }
  });
});
