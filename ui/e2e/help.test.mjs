// The help view in the browser: the catalogue, a category filter, the search, an article link and
// a web link, which goes to the shell-open plugin (answered by the fixture, never run) while the
// page stays where it is.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";

import { callsOf, pageSuite, startHarness, waitFor } from "./fixture.mjs";

const openSuitePage = pageSuite();

const STORE_KEY = "keltrin-store-guest";
const IN_HELP = { [STORE_KEY]: JSON.stringify({ state: { currentView: "help" }, version: 0 }) };

let harness;
before(async () => {
  harness = await startHarness();
});
after(async () => {
  await harness?.close();
});

const listed = (app) => app.page.getByRole("navigation", { name: "Articles" }).getByRole("button").allTextContents();
const readerTitle = (app) => app.page.locator("article > header h1");

describe("help view", () => {
  it("lists nine articles, filters by category, searches, follows an article link and opens a web link in the shell", async () => {
    const app = await openSuitePage({ harness, storage: IN_HELP });
    try {
      await app.page.getByText("9 articles").waitFor();
      assert.equal((await listed(app)).length, 9);
      assert.equal(await readerTitle(app).textContent(), "Keltrin User Guide");

      await app.page.getByRole("button", { name: "Reference", exact: true }).click();
      assert.deepEqual(await listed(app), ["Action Reference", "Settings & Preferences", "Safety & Best Practices"]);
      await app.page.getByPlaceholder("Search guide...").fill("F9");
      const fromEveryCategory = async () => {
        const found = await listed(app);
        return found.includes("Quick Start") && found.includes("Settings & Preferences");
      };
      await waitFor(fromEveryCategory, { what: "search results from every category" });
      await app.page.getByPlaceholder("Search guide...").fill("no such words anywhere");
      await app.page.getByText('No articles found matching "no such words anywhere"').waitFor();
      await app.page.getByRole("button", { name: "Clear filters" }).click();
      await waitFor(async () => (await listed(app)).length === 9, { what: "the whole list again" });

      await app.page.locator(".guide-markdown").getByRole("link", { name: "Quick Start" }).last().click();
      await waitFor(async () => (await readerTitle(app).textContent()) === "Quick Start", { what: "the Quick Start article" });

      const url = app.page.url();
      await app.page.getByRole("button", { name: "Troubleshooting & FAQ" }).click();
      await app.page.getByRole("link", { name: "Microsoft's WebView2 page" }).click();
      const [open] = await waitFor(() => callsOf(app, "plugin:shell|open").length && callsOf(app, "plugin:shell|open"), { what: "the shell-open call" });
      assert.deepEqual(open.args, { path: "https://developer.microsoft.com/microsoft-edge/webview2/" });
      assert.equal(await readerTitle(app).textContent(), "Troubleshooting & FAQ");
      assert.equal(app.page.url(), url, "the page stays where it is");

      assert.deepEqual(await app.violations(), [], "the page runs without policy violations");
      assert.deepEqual(app.errors, [], "the page throws nothing");
    } finally {
      await app.close();
    }
  });

  it("opens an article at its top, wherever the one before was scrolled to", async () => {
    const app = await openSuitePage({ harness, storage: IN_HELP });
    try {
      const reader = app.page.locator("article > div.overflow-y-auto");
      await app.page.getByRole("button", { name: "Action Reference" }).click();
      await waitFor(async () => (await readerTitle(app).textContent()) === "Action Reference", { what: "the Action Reference article" });
      // Scrolled down as a reader does, by the wheel over the article.
      await reader.hover();
      await waitFor(
        async () => {
          await app.page.mouse.wheel(0, 400);
          return (await reader.evaluate((element) => element.scrollTop)) > 600;
        },
        { what: "the article scrolled down" },
      );
      await app.page.getByRole("button", { name: "Troubleshooting & FAQ" }).click();
      await waitFor(async () => (await readerTitle(app).textContent()) === "Troubleshooting & FAQ", { what: "the second article" });
      assert.equal(await reader.evaluate((element) => element.scrollTop), 0);
    } finally {
      await app.close();
    }
  });
});
