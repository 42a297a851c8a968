// The window's page bridge (ui/bridge/page-bridge.js) over the fixture's stand-in of the window:
// what a message that is not the bridge's own gets, as the window answers it, and where the bridge
// is defined. A page script can change what the bridge posts (by wrapping JSON.stringify, which the
// bridge writes its message with); each case below does so for one call.
import assert from "node:assert/strict";
import { describe, it } from "node:test";

import { pageSuite } from "./fixture.mjs";

const { withPage } = pageSuite();

// In the page: invokes `cmd` through the bridge with the message it posts rewritten by `rewrite`
// (the bridge's text in, the text to post out) and notes the outcome, {value} or {error}, under
// `slot`. The first call of JSON.stringify is the bridge's; later ones (Playwright's, carrying the
// post to the test process) are left alone.
function invokeRewritten(rewrite, cmd, slot) {
  const original = JSON.stringify;
  JSON.stringify = (...values) => {
    JSON.stringify = original;
    return rewrite(original(...values));
  };
  let pending;
  try {
    pending = window.__SHELL_INTERNALS__.invoke(cmd);
  } finally {
    JSON.stringify = original;
  }
  const outcomes = (window.__bridgeOutcomes ??= {});
  pending.then(
    (value) => (outcomes[slot] = { value }),
    (error) => (outcomes[slot] = { error }),
  );
}

// The outcome of `ping` with its message rewritten by each case's `rewrite`, one after the other,
// each once it has settled (a call that never settles fails the wait).
async function outcomes(page, cases) {
  const results = [];
  for (const [name, rewrite] of cases) {
    await page.evaluate(`(${invokeRewritten})(${rewrite}, "ping", ${JSON.stringify(name)})`);
    const settled = await page.waitForFunction((slot) => window.__bridgeOutcomes[slot], name);
    results.push(await settled.jsonValue());
  }
  return results;
}

describe("page bridge over the window's stand-in", () => {
  it("a message the window refuses before the core gets the window's own reason", () =>
    withPage({}, async (app) => {
      const cases = [
        ["empty", () => "", "a bridge message must be JSON: EOF while parsing a value at line 1 column 0"],
        ["cut off", () => "{", "a bridge message must be JSON: EOF while parsing an object at line 1 column 1"],
        ["no JSON", () => "ping", "a bridge message must be JSON: expected value at line 1 column 1"],
        ["a JSON array", () => '["ping"]', "a bridge message is a JSON object"],
        ["a JSON text", () => '"ping"', "a bridge message is a JSON object"],
        ["JSON null", () => "null", "a bridge message is a JSON object"],
        ["another token", (text) => text.replace(/"token":"[0-9a-f]+"/, '"token":"0"'), "the call did not come from the application's page bridge"],
        ["no command", (text) => text.replace('"cmd":"ping",', ""), "a bridge message needs a command name"],
      ];
      assert.deepEqual(
        await outcomes(app.page, cases),
        cases.map(([, , error]) => ({ error })),
        cases.map(([name]) => name).join(", "),
      );
      // The harness, which read the unreadable ones, goes on.
      assert.equal(await app.page.evaluate(() => window.__SHELL_INTERNALS__.invoke("ping")), "pong");
    }));

  it("an id member of the message's own is passed over, as the window passes it over", () =>
    withPage({}, async (app) => {
      const cases = [
        ["last", (text) => text.replace(/}$/, ',"id":7}')],
        ["first", (text) => `{"id":7,${text.slice(1)}`],
        ["a text", (text) => text.replace(/}$/, ',"id":"x"}')],
        ["null", (text) => text.replace(/}$/, ',"id":null}')],
      ];
      assert.deepEqual(
        await outcomes(app.page, cases),
        cases.map(() => ({ value: "pong" })),
        cases.map(([name]) => name).join(", "),
      );
    }));

  it("the page's subscriptions and title are answered by the core, its refusals included", () =>
    withPage({}, async (app) => {
      const outcome = (cmd, args) =>
        app.page.evaluate(
          ([c, a]) => window.__SHELL_INTERNALS__.invoke(c, a).then((value) => ({ value }), (error) => ({ error })),
          [cmd, args],
        );
      const unreadName = "event names may hold only letters, digits, `-`, `/`, `:` and `_`";
      const cases = [
        ["plugin:window|set_title", { label: "other", value: "refused" }, { error: "window `other` not found" }],
        ["plugin:window|set_title", { label: "main" }, { error: "invalid args `value` for command `plugin:window|set_title`: command plugin:window|set_title missing required key value" }],
        ["plugin:event|listen", { event: "bad name", handler: 1 }, { error: `invalid args \`event\` for command \`plugin:event|listen\`: ${unreadName}` }],
        ["plugin:event|unlisten", { event: "e2e-event" }, { error: "invalid args `eventId` for command `plugin:event|unlisten`: command plugin:event|unlisten missing required key eventId" }],
        ["plugin:window|set_title", { label: "main", value: "Taken" }, { value: null }],
      ];
      for (const [cmd, args, expected] of cases) assert.deepEqual(await outcome(cmd, args), expected, `${cmd} ${JSON.stringify(args)}`);
      assert.ok(app.titles.includes("Taken"), "a title the core took is noted");
      assert.ok(!app.titles.includes("refused"), "a refused title is not");

      // A listener the core took hears the core's events under the id the core gave it, until it lets go.
      await app.page.evaluate(async () => {
        window.__heard = [];
        window.__unlisten = await window.__SHELL_INTERNALS__.listen("e2e-event", (message) => window.__heard.push(message));
      });
      const listened = app.calls.findLast((call) => call.cmd === "plugin:event|listen");
      assert.equal(typeof listened.reply.value, "number");
      await app.emit("e2e-event", 1);
      await app.page.evaluate(() => window.__unlisten());
      await app.emit("e2e-event", 2);
      assert.deepEqual(await app.page.evaluate(() => window.__heard), [{ event: "e2e-event", id: listened.reply.value, payload: 1 }]);
    }));

  it("the bridge is in the top frame only, though every frame has the post function", () =>
    withPage({}, async (app) => {
      await app.page.evaluate(
        () =>
          new Promise((loaded) => {
            const frame = document.createElement("iframe");
            frame.src = "/no-such-file";
            frame.addEventListener("load", loaded, { once: true });
            document.body.append(frame);
          }),
      );
      const child = app.page.frames().find((frame) => frame !== app.page.mainFrame());
      const seen = (frame) =>
        frame.evaluate(() => ({ bridge: typeof window.__SHELL_INTERNALS__, post: typeof window.__KELTRIN_POST__ }));
      assert.deepEqual(await seen(app.page.mainFrame()), { bridge: "object", post: "function" });
      assert.deepEqual(await seen(child), { bridge: "undefined", post: "function" });
    }));
});
