// The browser-test fixture: the built page in Debian's Chromium, driven by playwright-core, with
// the window's own page bridge over a stand-in of the window that forwards every call to a real
// keltrin-harness child (its own temporary data folder) and delivers the core's events back to the
// page. The page is served the way the program serves it: the program's policy with a fresh nonce
// per response, written into the page's script elements. Nothing leaves the machine: Chromium
// resolves no name but 127.0.0.1, and the harness's update check goes to a closed local proxy
// instead of looking up its host.
//
// Its parts, in fixture/: base (settings, waits), harness (the harness child), server (the page
// server), browser (Chromium), bridge (the bridge and the window's stand-in), page (the page opener
// and the helpers test files open pages with).
//
// Typical use (node:test), one browser and page server for the file:
//   const open = pageSuite();
//   it("...", () => open.withPage({}, async (app, harness) => { ... }));
//   ... app.page, app.calls, app.harness.command(...), app.emit(...) ...
// or by hand:
//   const browser = await launchBrowser();
//   const server = await servePage();
//   const harness = await startHarness();
//   const app = await openPage(browser, { server, harness });
//   ... app.page, app.calls, app.harness.command(...), app.violations() ...
//   await app.close(); await harness.close(); await server.close(); await browser.close();
//
// Settings come from the environment (the ctest entry sets them): KELTRIN_HARNESS (the harness
// program), KELTRIN_UI_DIST (the built page), KELTRIN_CSP_FILE (the policy, one directive a line),
// KELTRIN_CHROMIUM (default /usr/bin/chromium).
export { settings, TIMEOUT_MS, waitFor } from "./fixture/base.mjs";
export { Harness, MESSAGE_LIMIT, startHarness } from "./fixture/harness.mjs";
export { injectNonce, readPolicy, serveNoAnswer, servedPolicy, servePage } from "./fixture/server.mjs";
export { launchBrowser } from "./fixture/browser.mjs";
export { answerBoxes, boxesAsked, callsOf, openPage, pageSuite, subscribed, toastWith } from "./fixture/page.mjs";
