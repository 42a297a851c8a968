// The browser-test fixture: the built page in Debian's Chromium, driven by playwright-core, with a
// stand-in of the shell's bridge that forwards every call to a real keltrin-harness child (its own
// temporary data folder) and delivers the core's events back to the page. The page is served the
// way the program serves it: the program's policy with a fresh nonce per response, written into the
// page's script elements. Nothing leaves the machine: Chromium resolves no name but 127.0.0.1, and
// the harness's update check goes to a closed local proxy instead of looking up its host.
//
// Typical use (node:test):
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
import { spawn } from "node:child_process";
import { randomBytes } from "node:crypto";
import { mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { dirname, extname, join, normalize, resolve } from "node:path";
import { createInterface } from "node:readline";
import { after, before } from "node:test";
import { fileURLToPath } from "node:url";

import { chromium } from "playwright-core";

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, "..", "..");

export const settings = {
  harness: process.env.KELTRIN_HARNESS ?? join(repo, "build/linux/bin/keltrin-harness"),
  dist: process.env.KELTRIN_UI_DIST ?? join(repo, "build/linux/ui/dist"),
  csp: process.env.KELTRIN_CSP_FILE ?? join(repo, "build/linux/ui/csp.conf"),
  chromium: process.env.KELTRIN_CHROMIUM ?? "/usr/bin/chromium",
};

/** Generous bounds for conditions on a busy two-core machine; waits end as soon as they hold. */
export const TIMEOUT_MS = 60_000;

/** Polls `probe` until it returns a truthy value (returned) or `timeout` ms have passed (throws). */
export async function waitFor(probe, { timeout = TIMEOUT_MS, what = "condition" } = {}) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((done) => setTimeout(done, 25));
  }
}

/** Waits up to TIMEOUT_MS for a child asked to end (`exited` settles when it has) and kills it after that. */
async function endChild(child, exited) {
  let timer;
  const ended = await Promise.race([exited, new Promise((done) => (timer = setTimeout(done, TIMEOUT_MS, null)))]);
  clearTimeout(timer);
  if (!ended) {
    child.kill("SIGKILL");
    await exited;
  }
}

// ---------------------------------------------------------------------------------------------
// The harness child.

/** One protocol line may hold at most this many bytes; the window's bridge has the same bound. */
export const MESSAGE_LIMIT = 16 * 1024 * 1024;
/** The reader refuses the 128th open bracket. */
const DEPTH_LIMIT = 128;
const TOO_LONG_TEXT = `message refused: one message may hold at most ${MESSAGE_LIMIT} bytes (16 MiB)`;

// Whether the harness may refuse `line` (the JSON text of `message`) before it can read its id: a
// line over the bound, a text holding half of a surrogate pair (no UTF-8 can carry it), or nesting
// past the reader's limit. Such a refusal comes back with the id null.
function mayBeRefusedUnread(line, message) {
  if (Buffer.byteLength(line) > MESSAGE_LIMIT) return true;
  const stack = [[message, 1]];
  while (stack.length) {
    const [value, depth] = stack.pop();
    if (typeof value === "string") {
      if (!value.isWellFormed()) return true;
    } else if (value && typeof value === "object") {
      if (depth >= DEPTH_LIMIT) return true;
      for (const [key, item] of Object.entries(value)) {
        if (!key.isWellFormed()) return true;
        stack.push([item, depth + 1]);
      }
    }
  }
  return false;
}

export class Harness {
  constructor(child, dataDir, ownsDataDir) {
    this.child = child;
    this.dataDir = dataDir;
    this.ownsDataDir = ownsDataDir;
    this.nextId = 1;
    this.pending = new Map();
    // Ids of sent lines the harness may refuse unread, oldest first: it reads its lines in order
    // and answers such a line at once, so its refusals come in the same order.
    this.unread = [];
    this.events = [];
    this.eventListeners = new Set();
    this.channelListeners = new Set();
    this.restarted = false;
    this.stderr = "";
    this.exited = new Promise((done) => child.once("exit", (code, signal) => done({ code, signal })));
    child.stderr.on("data", (chunk) => {
      this.stderr += chunk;
    });
    // After a restart the harness is gone; a later write must not take the test process down.
    child.stdin.on("error", () => {});
    createInterface({ input: child.stdout }).on("line", (line) => this.#onLine(line));
  }

  #onLine(line) {
    let message;
    try {
      message = JSON.parse(line);
    } catch {
      return;
    }
    if (message && "event" in message) {
      this.events.push(message);
      for (const listener of this.eventListeners) listener(message);
      return;
    }
    if (message && "channel" in message) {
      for (const listener of this.channelListeners) listener(message);
      return;
    }
    if (message?.restart === true) {
      this.restarted = true;
      return;
    }
    if (message?.id === null && message.ok === false) {
      const id = this.unread.shift();
      if (id === undefined) {
        this.stderr += `[fixture] a refusal without an id matches no request: ${line}\n`;
        return;
      }
      message = { ...message, id, unread: true };
    } else {
      const at = this.unread.indexOf(message?.id);
      if (at >= 0) this.unread.splice(at, 1);
    }
    const waiter = this.pending.get(message.id);
    if (waiter) {
      this.pending.delete(message.id);
      waiter(message);
    }
  }

  /** Sends one protocol line (without its id) and resolves with the harness's reply line. */
  request(fields) {
    const id = this.nextId++;
    const message = { id, ...fields };
    const line = JSON.stringify(message);
    return new Promise((done, fail) => {
      this.pending.set(id, done);
      if (mayBeRefusedUnread(line, message)) this.unread.push(id);
      this.child.stdin.write(line + "\n", (error) => {
        if (error) {
          this.pending.delete(id);
          fail(error);
        }
      });
    });
  }

  /**
   * Runs a core command: {ok:true,value} or {ok:false,error}, the core's reply unchanged; `unread`
   * is set on a refusal of a line the harness could not read.
   */
  async command(cmd, args = {}) {
    const reply = await this.request({ cmd, args });
    if (reply.ok) return { ok: true, value: reply.value };
    return reply.unread ? { ok: false, error: reply.error, unread: true } : { ok: false, error: reply.error };
  }

  /** Runs a core command and returns its value; throws with the core's error text. */
  async call(cmd, args = {}) {
    const reply = await this.command(cmd, args);
    if (!reply.ok) throw new Error(`${cmd} failed: ${JSON.stringify(reply.error)}`);
    return reply.value;
  }

  /** Pushes one key ({vk}) or button ({button}) event, not injected, into the hook queue. */
  hook(input, up) {
    return this.request({ hook: { ...input, up } });
  }

  /** The input records the stand-in SendInput received since the last call. */
  async inputLog() {
    return (await this.request({ input_log: true })).value;
  }

  /** Calls `listener` with every later event line ({event, payload}); returns the unsubscribe. */
  onEvent(listener) {
    this.eventListeners.add(listener);
    return () => this.eventListeners.delete(listener);
  }

  /** Calls `listener` with every later channel message line ({channel, message}); returns the unsubscribe. */
  onChannel(listener) {
    this.channelListeners.add(listener);
    return () => this.channelListeners.delete(listener);
  }

  /** Resolves with the first event (seen before or after the call) that `match` accepts. */
  waitForEvent(match, options) {
    return waitFor(() => this.events.find(match), { what: "a harness event", ...options });
  }

  async close() {
    this.child.stdin.end();
    await endChild(this.child, this.exited);
    if (this.ownsDataDir) rmSync(this.dataDir, { recursive: true, force: true });
  }
}

/**
 * Starts a harness child on a data folder of its own (a fresh temporary one unless `dataDir` is
 * given) and resolves once its library answers. `args` are further arguments of the harness (a
 * test update server: ["--update-endpoint", url, "--update-pubkey", key]); `env` adds to or
 * replaces its environment.
 */
export async function startHarness({ dataDir, env = {}, args = [] } = {}) {
  const owns = !dataDir;
  const dir = dataDir ?? mkdtempSync(join(tmpdir(), "keltrin-e2e-"));
  const child = spawn(settings.harness, ["--data-dir", dir, ...args], {
    stdio: ["pipe", "pipe", "pipe"],
    env: {
      ...process.env,
      // The start-up update check asks a closed local proxy instead of resolving the updater's host.
      https_proxy: "http://127.0.0.1:9",
      HTTPS_PROXY: "http://127.0.0.1:9",
      http_proxy: "http://127.0.0.1:9",
      no_proxy: "",
      NO_PROXY: "",
      NO_COLOR: "1",
      KELTRIN_LOG: process.env.KELTRIN_LOG ?? "keltrin_lib=debug",
      ...env,
    },
  });
  // A harness a failed test never closed must not keep the test process alive; it ends by itself
  // when its standard input closes with this process.
  child.unref();
  for (const stream of [child.stdin, child.stdout, child.stderr]) stream.unref?.();
  const harness = new Harness(child, dir, owns);
  // The library answers once the start-up hook has opened the database.
  await waitFor(async () => (await harness.command("list_folders")).ok, { what: "the harness's library" });
  return harness;
}

// ---------------------------------------------------------------------------------------------
// The page server.

const MIME = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".ico": "image/x-icon",
  ".icns": "image/icns",
  ".json": "application/json",
  ".mp3": "audio/mpeg",
  ".md": "text/markdown; charset=utf-8",
};

/** The configured policy's directives, one a line, as the program embeds them. */
export function readPolicy(file = settings.csp) {
  return readFileSync(file, "utf8")
    .split("\n")
    .map((line) => line.trim())
    .filter((line) => line && !line.startsWith("#"))
    .map((line) => line.split(/\s+/));
}

/** The policy as served with one response: the nonce added to script-src and style-src. */
export function servedPolicy(directives, nonce) {
  return directives
    .map(([name, ...sources]) =>
      (name === "script-src" || name === "style-src" ? [name, ...sources, `'nonce-${nonce}'`] : [name, ...sources]).join(" "),
    )
    .join("; ");
}

const NONCE_PLACEHOLDER = "__KELTRIN_SCRIPT_NONCE__";

/** The nonce written into every <script> start tag that carries the placeholder, as the shell does. */
export function injectNonce(html, nonce) {
  return html.replace(/<script\b[^>]*>/g, (tag) => tag.split(NONCE_PLACEHOLDER).join(nonce));
}

/** Serves the built page on 127.0.0.1 (a port of its own) under the program's policy. */
export async function servePage({ dist = settings.dist, csp = settings.csp } = {}) {
  const directives = readPolicy(csp);
  const root = resolve(dist);
  statSync(join(root, "index.html"));
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname);
    const file = normalize(join(root, path === "/" ? "index.html" : path));
    let body;
    try {
      if (!file.startsWith(root + "/")) throw new Error("outside the page");
      body = readFileSync(file);
    } catch {
      response.writeHead(404, { "content-type": "text/plain" }).end("not found");
      return;
    }
    const nonce = randomBytes(16).toString("hex");
    const type = MIME[extname(file)] ?? "application/octet-stream";
    if (type.startsWith("text/html")) body = injectNonce(body.toString("utf8"), nonce);
    response.writeHead(200, { "content-type": type, "content-security-policy": servedPolicy(directives, nonce), "cache-control": "no-store" });
    response.end(body);
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () => new Promise((done) => server.close(done)),
  };
}

// ---------------------------------------------------------------------------------------------
// The browser and the page.

// Headless Chromium for automation: no background requests, no name resolved but 127.0.0.1, no
// throttling of pages that are not in front, a mouse-like pointer. Chromium keeps only the last
// --disable-features it is given, so every feature to turn off is in this one list.
const CHROMIUM_SWITCHES = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-dev-shm-usage",
  "--hide-scrollbars",
  "--mute-audio",
  "--blink-settings=primaryHoverType=2,availableHoverTypes=2,primaryPointerType=4,availablePointerTypes=4",
  "--no-first-run",
  "--no-default-browser-check",
  "--no-service-autorun",
  "--disable-quic",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-component-extensions-with-background-pages",
  "--disable-default-apps",
  "--disable-extensions",
  "--disable-sync",
  "--disable-breakpad",
  "--disable-field-trial-config",
  "--metrics-recording-only",
  "--disable-search-engine-choice-screen",
  "--password-store=basic",
  "--use-mock-keychain",
  "--disable-background-timer-throttling",
  "--disable-backgrounding-occluded-windows",
  "--disable-renderer-backgrounding",
  "--disable-back-forward-cache",
  "--disable-hang-monitor",
  "--disable-ipc-flooding-protection",
  "--disable-popup-blocking",
  "--disable-prompt-on-repost",
  "--allow-pre-commit-input",
  "--force-color-profile=srgb",
  "--disable-features=" +
    [
      "Translate",
      "OptimizationHints",
      "MediaRouter",
      "PaintHolding",
      "AvoidUnnecessaryBeforeUnloadCheckSync",
      "DestroyProfileOnBrowserClose",
      "ThirdPartyStoragePartitioning",
      "HttpsUpgrades",
      "HttpsFirstBalancedModeAutoEnable",
      "LensOverlay",
      "NetworkTimeServiceQuerying",
      "AimEnabled",
      "PreconnectToSearch",
    ].join(","),
  "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
];

/**
 * Starts headless Chromium as a plain child of this process and connects to it over the DevTools
 * protocol. A child started this way stays in the test's own session: a browser in a session of
 * its own (as Playwright's launch puts it) is, with the kernel's per-session scheduling groups,
 * starved for tens of seconds at a time on two cores that other processes keep busy. The browser's
 * close() also ends the process and removes its profile.
 */
export async function launchBrowser() {
  const profile = mkdtempSync(join(tmpdir(), "keltrin-chromium-"));
  const child = spawn(settings.chromium, [...CHROMIUM_SWITCHES, `--user-data-dir=${profile}`, "--remote-debugging-port=0", "about:blank"], {
    stdio: ["ignore", "ignore", "pipe"],
  });
  // A program that cannot be started reports an error and never exits.
  const exited = new Promise((done) => {
    child.once("exit", (code, signal) => done({ code, signal }));
    child.once("error", () => done({ code: null, signal: null }));
  });
  const kill = () => child.kill("SIGKILL");
  process.once("exit", kill);
  // A helper process may still be writing there for a moment after the browser's own exit.
  const removeProfile = () => rmSync(profile, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
  // Chromium writes its DevTools address to standard error, which is read to its end so that the
  // browser never blocks on a full pipe; the last lines say why a start failed.
  let tail = "";
  const endpoint = new Promise((found, fail) => {
    createInterface({ input: child.stderr }).on("line", (line) => {
      tail = (tail + line + "\n").slice(-4000);
      const address = /^DevTools listening on (ws:\/\/\S+)$/.exec(line);
      if (address) found(address[1]);
    });
    child.once("error", fail);
    exited.then(({ code, signal }) => fail(new Error(`chromium ended (${signal ?? code}) before it listened:\n${tail}`)));
  });
  let browser;
  try {
    browser = await chromium.connectOverCDP(await endpoint, { timeout: TIMEOUT_MS * 2 });
  } catch (error) {
    kill();
    await exited;
    process.removeListener("exit", kill);
    removeProfile();
    throw error;
  }
  const disconnect = browser.close.bind(browser);
  browser.close = async () => {
    // Asked to close, Chromium ends its helper processes and writes its profile out first.
    const session = await browser.newBrowserCDPSession().catch(() => null);
    await session?.send("Browser.close").catch(() => {});
    await disconnect().catch(() => {});
    await endChild(child, exited);
    process.removeListener("exit", kill);
    removeProfile();
  };
  return browser;
}

// The bridge stand-in, run in the page before its own scripts. Its shape is the real bridge's:
// invoke, listen (resolving to an unlisten), setTitle, Channel, deliver. Calls go to the test
// through the exposed binding; the test hands events and channel messages back through deliver.
function bridgeStandIn() {
  const callbacks = new Map();
  let nextCallback = 1;
  const register = (callback) => {
    const id = nextCallback++;
    callbacks.set(id, callback);
    return id;
  };
  const invoke = (cmd, args) => {
    let payload;
    try {
      payload = JSON.parse(JSON.stringify(args === undefined ? {} : args));
    } catch (error) {
      return Promise.reject(String(error));
    }
    return window.__keltrinInvoke(String(cmd), payload).then((reply) => {
      if (reply.ok) return reply.value;
      throw reply.error;
    });
  };
  function Channel(onmessage) {
    this.onmessage = onmessage || (() => {});
    this.id = register((message) => this.onmessage(message));
  }
  Channel.prototype.toJSON = function () {
    return this.id;
  };
  const listen = (event, callback) => {
    const id = register(callback);
    return invoke("plugin:event|listen", { event, handler: id }).then(
      (eventId) => () => {
        callbacks.delete(id);
        return invoke("plugin:event|unlisten", { event, eventId });
      },
      (error) => {
        callbacks.delete(id);
        throw error;
      },
    );
  };
  const setTitle = (title) => invoke("plugin:window|set_title", { label: "main", value: String(title) });
  const deliver = (id, message) => {
    const callback = callbacks.get(id);
    if (callback) callback(message);
  };
  Object.defineProperty(window, "__SHELL_INTERNALS__", {
    value: Object.freeze({ invoke, listen, setTitle, Channel, deliver }),
  });
}

// Counts the page's security-policy violations, with or without the bridge.
function violationWitness() {
  const violations = [];
  document.addEventListener("securitypolicyviolation", (event) => {
    violations.push({ directive: event.violatedDirective, blocked: event.blockedURI, sample: event.sample });
  });
  Object.defineProperty(window, "__e2e", { value: Object.freeze({ violations }) });
}

/**
 * Opens the served page in a fresh browser context.
 *
 * - harness: the core the bridge forwards to; without one the page runs with no bridge at all (the
 *   plain-browser road on local storage).
 * - storage: local-storage entries ({key: text}) written before the page's first script runs, in
 *   the first load only (a reload keeps what the page wrote).
 * - answer(cmd, args): a test's own answer for a call, returned as {ok, value} / {ok, error}, or
 *   undefined to let the fixture answer. The fixture answers the shell's own operations
 *   (plugin:event|listen and unlisten, plugin:window|set_title) itself, "plugin:updater|check" with
 *   null and "plugin:shell|open" with null (both recorded, neither run), refuses other plugin
 *   operations, and forwards every bare command to the harness.
 * - forwardUpdater: the "plugin:updater|…" operations go to the harness's real updater instead
 *   (point it at a test server: startHarness's args), and the messages of the channels the page
 *   passed in them come back to the page's channel callbacks in order, each before the call's
 *   reply, as the window's bridge delivers them.
 *
 * Returns {page, context, calls, titles, violations(), errors, emit(event, payload), close()}:
 * `calls` holds every invoke as {cmd, args, reply} in order (reply once answered); `errors` the page's
 * uncaught errors; `consoleLines` the texts the page wrote to its console.
 */
export async function openPage(
  browser,
  { server, harness, storage = {}, answer, forwardUpdater = false, viewport = { width: 1280, height: 800 } } = {},
) {
  const context = await browser.newContext({ viewport });
  context.setDefaultTimeout(TIMEOUT_MS);
  context.setDefaultNavigationTimeout(TIMEOUT_MS);
  // Nothing from outside: the analytics script and anything else not served by the test server.
  await context.route(/^(?!http:\/\/127\.0\.0\.1:)/, (route) => route.abort());
  const page = await context.newPage();
  const calls = [];
  const titles = [];
  const errors = [];
  const consoleLines = [];
  const listeners = new Map();
  let nextEventId = 1;
  page.on("pageerror", (error) => errors.push(error));
  page.on("console", (message) => consoleLines.push(message.text()));
  // A new document drops the old page's callbacks, as the shell does.
  page.on("framenavigated", (frame) => {
    if (frame === page.mainFrame()) listeners.clear();
  });

  let delivery = Promise.resolve();
  const deliver = (handler, message) => {
    delivery = delivery
      .then(() => page.evaluate(([id, m]) => window.__SHELL_INTERNALS__?.deliver(id, m), [handler, message]))
      .catch(() => {});
    return delivery;
  };
  const emit = (event, payload) => {
    for (const [eventId, listener] of listeners) {
      if (listener.event === event) deliver(listener.handler, { event, id: eventId, payload });
    }
    return delivery;
  };

  if (harness) {
    const unsubscribe = harness.onEvent((message) => emit(message.event, message.payload));
    context.once("close", unsubscribe);
    // Only the channels this page passed to the harness: another page's ids are its own.
    const channels = new Set();
    const unsubscribeChannels = harness.onChannel(({ channel, message }) => {
      if (channels.has(channel)) deliver(channel, message);
    });
    context.once("close", unsubscribeChannels);
    const forwardToUpdater = async (cmd, args) => {
      if (typeof args?.onEvent === "number") channels.add(args.onEvent);
      const reply = await harness.command(cmd, args);
      // The harness wrote the channel's messages before the reply; the page gets them first too.
      await delivery;
      return reply;
    };
    const answerCall = async (cmd, args) => {
      const own = answer?.(cmd, args);
      if (own !== undefined) return await own;
      if (forwardUpdater && cmd.startsWith("plugin:updater|")) return forwardToUpdater(cmd, args);
      switch (cmd) {
        case "plugin:event|listen": {
          const eventId = nextEventId++;
          listeners.set(eventId, { event: args.event, handler: args.handler });
          return { ok: true, value: eventId };
        }
        case "plugin:event|unlisten":
          listeners.delete(args.eventId);
          return { ok: true, value: null };
        case "plugin:window|set_title":
          titles.push(args.value);
          return { ok: true, value: null };
        case "plugin:updater|check":
        case "plugin:shell|open":
          return { ok: true, value: null };
      }
      if (cmd.startsWith("plugin:")) return { ok: false, error: `${cmd} is not allowed` };
      const reply = await harness.command(cmd, args);
      // The window's bridge reads the message before the core sees it and refuses what it cannot
      // read with its own text, as the call's error.
      if (reply.unread) return { ok: false, error: reply.error === TOO_LONG_TEXT ? reply.error : `a bridge message must be JSON: ${reply.error}` };
      return reply;
    };
    await page.exposeFunction("__keltrinInvoke", async (cmd, args) => {
      const call = { cmd, args };
      calls.push(call);
      call.reply = await answerCall(cmd, args);
      return call.reply;
    });
    await page.addInitScript(bridgeStandIn);
  }
  await page.addInitScript(violationWitness);
  if (Object.keys(storage).length) {
    // Written once, before the first load's own scripts; a marker keeps reloads from writing again.
    await page.addInitScript((entries) => {
      if (sessionStorage.getItem("__e2e_seeded")) return;
      sessionStorage.setItem("__e2e_seeded", "1");
      for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
    }, storage);
  }
  await page.goto(server.url);
  return {
    page,
    context,
    harness,
    calls,
    titles,
    errors,
    consoleLines,
    emit,
    violations: () => page.evaluate(() => [...window.__e2e.violations]),
    close: () => context.close(),
  };
}

/**
 * For a test file: starts one browser and one page server before its tests and closes both after
 * them (node:test's before and after), and returns `open(options)`, which opens the page as
 * `openPage` does, in that browser and from that server.
 */
export function pageSuite() {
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
  return (options = {}) => openPage(browser, { server, ...options });
}

/** The calls of one command, in order. */
export const callsOf = (app, cmd) => app.calls.filter((call) => call.cmd === cmd);

/** Whether the page's subscription to the core's `event` has been answered: from then on it hears it. */
export const subscribed = (app, event) =>
  callsOf(app, "plugin:event|listen").some((call) => call.args.event === event && call.reply?.ok === true);
