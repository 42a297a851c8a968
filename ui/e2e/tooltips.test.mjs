// The page's title tooltips in the browser against the real core: page code that reads a control's
// title while a mouse move over it is dispatched finds the title there, wherever it listens, and the
// page's own tooltip then shows that title once the pointer rests on the control.
import assert from "node:assert/strict";
import { describe, it } from "node:test";

import { pageSuite, waitFor } from "./fixture.mjs";

const { withPage } = pageSuite();

// Controls of the editor view that name their tooltips in their titles, by the title they carry.
const CONTROLS = [
  "Save Actions",
  "Clear Actions",
  "Run Loop (Hold)",
  "Start Actions",
  "Default macro trigger: F9",
  "Edit Description",
  "Skip Point",
];

describe("title tooltips", () => {
  it("leave each title where page code reads it during a mouse move, and show it once the pointer rests", () =>
    withPage({}, async ({ page }) => {
      await page.getByTitle("Skip Point", { exact: true }).waitFor();
      for (const title of CONTROLS) {
        const control = page.getByTitle(title, { exact: true });
        // What the control's title reads during each move over it: at the control itself, and at the
        // window once the move has bubbled up, after every listener of the page.
        await control.evaluate((element) => {
          window.__reads = [];
          window.__stopReading?.abort();
          window.__stopReading = new AbortController();
          const read = (event) => {
            if (element.contains(event.target)) window.__reads.push(element.getAttribute("title"));
          };
          const { signal } = window.__stopReading;
          element.addEventListener("mousemove", read, { signal });
          window.addEventListener("mousemove", read, { signal });
        });
        const box = await control.boundingBox();
        const x = box.x + box.width / 2;
        const y = box.y + box.height / 2;
        await page.mouse.move(x, y, { steps: 4 });
        await page.mouse.move(x + 1, y);
        await page.mouse.move(x, y + 1);
        await waitFor(async () => (await page.getByRole("tooltip").allTextContents()).join() === title, {
          what: `the tooltip "${title}"`,
        });
        // The browser may merge moves that come close together: one at least reached the control.
        const reads = await waitFor(
          async () => {
            const found = await page.evaluate(() => window.__reads);
            return found.length >= 2 && found;
          },
          { what: `the reads of "${title}" during the moves` },
        );
        assert.deepEqual(reads, Array(reads.length).fill(title), `the title of "${title}" during each move`);
        assert.equal(await control.getAttribute("title"), title);
      }
    }));
});
