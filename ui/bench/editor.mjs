// The editor on a long macro, in Debian's Chromium against the built page with no shell (the
// library in local storage): a macro of 5,000 actions opened in the editor, 50 palette clicks, one
// inline edit and one row dragged over 20 rows. Each click and each drag step is timed from its
// input event to the second animation frame after it, when the changed rows have been painted.
// The same run on a macro of 40 actions comes first as the baseline, for reading the figures on a
// busy machine. The last line is the long macro's; the budgets are two frames (33 ms) for a click
// and a step, 1.5 s for the first paint. Run it with `npm run bench` after the linux build, whose
// page it serves (KELTRIN_UI_DIST names another one, as in the browser tests).
import { launchBrowser, servePage } from "../e2e/fixture.mjs";

const ACTIONS = 5000;
const CLICKS = 50;
const DRAG_ROWS = 20;
const ROW_PX = 40;

const BASELINE_ACTIONS = 40;

function macro(count) {
  const kinds = [
    (i) => ({ type: "Delay", data: 10 + (i % 90) }),
    (i) => ({ type: "MouseMoveAbsolute", data: { x: i % 1920, y: i % 1080, duration: 10 } }),
    (i) => ({ type: "KeyPress", data: String.fromCharCode(97 + (i % 26)) }),
    () => ({ type: "MouseClick", data: "Left" }),
    (i) => ({ type: "Comment", data: `section ${i}` }),
  ];
  return {
    id: "bench-macro",
    name: "Long macro",
    description: "",
    actions: Array.from({ length: count }, (_, i) => ({ _id: `action-${i}`, ...kinds[i % kinds.length](i) })),
    loop_count: 1,
    trigger_mode: "hold_loop",
  };
}

// In the page before its own scripts: the time of the first frame after the first row exists, and
// for every timed input event the time to the second frame after it.
function probes() {
  window.__bench = { firstPaint: undefined, timings: [] };
  const watch = () => {
    if (document.querySelector("[data-action-row]")) {
      requestAnimationFrame(() => (window.__bench.firstPaint = performance.now()));
    } else {
      requestAnimationFrame(watch);
    }
  };
  requestAnimationFrame(watch);
  // Only the timed phase's own kind of event: the pointer move that brings the mouse to a palette
  // button before its click is no sample of the click.
  const time = (event) => {
    if (window.__benchTiming !== event.type) return;
    const start = event.timeStamp;
    requestAnimationFrame(() => requestAnimationFrame(() => window.__bench.timings.push(performance.now() - start)));
  };
  window.addEventListener("click", time, true);
  window.addEventListener("pointermove", time, true);
}

const p95 = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil(sorted.length * 0.95) - 1)];
};

async function timings(page) {
  return page.evaluate(() => window.__bench.timings.splice(0));
}

async function settle(page, count) {
  await page.waitForFunction((n) => window.__bench.timings.length >= n, count, { polling: "raf" });
}

async function run(browser, server, count) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 1400 } });
  try {
    const page = await context.newPage();
    await context.route(/^(?!http:\/\/127\.0\.0\.1:)/, (route) => route.abort());
    const store = JSON.stringify({ state: { activeScript: macro(count) }, version: 0 });
    await page.addInitScript((text) => {
      if (!sessionStorage.getItem("bench")) {
        sessionStorage.setItem("bench", "1");
        localStorage.setItem("keltrin-store-guest", text);
      }
    }, store);
    await page.addInitScript(probes);
    await page.goto(server.url);
    const firstPaint = await page.waitForFunction(() => window.__bench.firstPaint, null, { polling: 100, timeout: 60_000 });
    const firstPaintMs = await firstPaint.jsonValue();

    const list = page.locator("[data-action-row]").first().locator("xpath=../..");
    const rows = page.locator("[data-action-row]");

    // Palette clicks by the mouse at each button's centre, each with the new last row scrolled into
    // view and drawn first (a locator's click would run its own hit-target checks in the page
    // within the timed frames). Each click's sample is taken before the next scroll, which would
    // otherwise land in its frames.
    // The palette's buttons as the page draws them, one per kind in its order.
    const buttons = [];
    for (const button of await page.getByRole("complementary", { name: "Actions" }).getByRole("button").all()) {
      const box = await button.boundingBox();
      buttons.push({ x: box.x + box.width / 2, y: box.y + box.height / 2 });
    }
    if (buttons.length === 0) throw new Error("the page shows no palette");
    await page.evaluate(() => (window.__benchTiming = "click"));
    for (let i = 0; i < CLICKS; i++) {
      await list.evaluate((element) => {
        element.scrollTop = element.scrollHeight;
        return new Promise((drawn) => requestAnimationFrame(() => requestAnimationFrame(drawn)));
      });
      const { x, y } = buttons[i % buttons.length];
      await page.mouse.click(x, y);
      await settle(page, i + 1);
      await page.locator(`[data-action-row][data-index="${count + i}"]`).waitFor();
    }
    const clicks = await timings(page);
    await page.evaluate(() => (window.__benchTiming = undefined));

    // One inline edit near the top.
    await list.evaluate((element) => (element.scrollTop = 0));
    await rows.nth(0).getByTitle("Edit", { exact: true }).click();
    await rows.nth(0).getByLabel("Delay").fill("250");
    await rows.nth(0).getByTitle("Save", { exact: true }).click();
    await page.getByText("Wait 250ms").waitFor();

    // One row dragged down over 20 rows, one row per step.
    const first = await rows.nth(0).boundingBox();
    const x = first.x + 200;
    let y = first.y + first.height / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x, y + 5);
    await page.evaluate(() => (window.__benchTiming = "pointermove"));
    for (let step = 1; step <= DRAG_ROWS; step++) {
      y += ROW_PX;
      await page.mouse.move(x, y);
      await settle(page, step);
      await page.waitForFunction((index) => document.querySelector(`[data-index="${index}"]`)?.className.includes("opacity-60"), step, {
        polling: "raf",
      });
    }
    const steps = await timings(page);
    await page.mouse.up();
    await page.evaluate(() => (window.__benchTiming = undefined));
    // A long macro's state is written in the next idle time, not at the change.
    const landed = await page
      .waitForFunction(
        ([moved, length]) => {
          const order = JSON.parse(localStorage.getItem("keltrin-store-guest")).state.activeScript.actions.map((a) => a._id);
          return order[moved] === "action-0" && order.length === length;
        },
        [DRAG_ROWS, count + CLICKS],
        { polling: 50, timeout: 10_000 },
      )
      .then(() => true, () => false);
    if (!landed) throw new Error("the drag or the clicks did not land");
    return `${count} actions, first paint ${Math.round(firstPaintMs)} ms, palette click p95 ${p95(clicks).toFixed(1)} ms, drag step p95 ${p95(steps).toFixed(1)} ms`;
  } finally {
    await context.close();
  }
}

const browser = await launchBrowser();
const server = await servePage();
try {
  console.log(`baseline: ${await run(browser, server, BASELINE_ACTIONS)}`);
  console.log(`editor: ${await run(browser, server, ACTIONS)}`);
} finally {
  await browser.close();
  await server.close();
}
