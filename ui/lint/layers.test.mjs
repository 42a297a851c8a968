// The page's lint refuses each import its layers forbid: planted texts, linted with the page's own
// config as files under src/ (nothing is written there), each expecting its finding, and imports the
// layers allow, expecting none.
import assert from "node:assert/strict";
import path from "node:path";
import { test } from "node:test";

import { ESLint } from "eslint";

const ui = path.dirname(import.meta.dirname);
const eslint = new ESLint({ cwd: ui });

const upward = (from, to) => `${from} may not import ${to}, a layer above it`;
const bridge = "Only shell/ imports shell/bridge";
const bridgeName = "Only shell/ touches the shell's bridge";

// [file under src/, text, the start of the one finding it gets, or null for none]
const cases = [
  ["settings/planted.ts", `import { invoke } from "../shell/bridge";\nvoid invoke("ping");`, bridge],
  ["store/planted.test.ts", `export { listen } from "../shell/bridge.ts";`, bridge],
  ["editor/planted.ts", `export const load = () => import("../shell/bridge");`, bridge],
  ["editor/planted.ts", `export const shell = window.__SHELL_INTERNALS__;`, bridgeName],
  ["lib/planted.ts", `import "../store";`, upward("lib/", "store/")],
  ["lib/planted.ts", `import { toast } from "../components/ui/toaster";\ntoast("x");`, upward("lib/", "components/ui/")],
  ["components/ui/planted.tsx", `export { isInShell } from "../../shell";`, upward("components/ui/", "shell/")],
  ["store/planted.ts", `export * from "../repository";`, upward("store/", "repository/")],
  ["repository/planted.ts", `import "../sidebar/library";`, upward("repository/", "sidebar/")],
  ["records.ts", `import "./lib/utils";`, upward("records.ts", "lib/")],
  ["help/guide/planted.ts", `import "../../App";`, upward("help/", "App.tsx")],
  ["lib/planted.ts", "export const load = () => import(`../store`);", upward("lib/", "store/")],
  ["shell/planted.ts", `import "../test/fakeBridge";`, upward("shell/", "test/")],
  ["lib/planted.test.ts", `import "../toolbar/combo";`, upward("lib/", "toolbar/")],
  ["lib/planted.ts", `import "../lib/../store/index";`, upward("lib/", "store/")],
  ["widgets/planted.ts", `export const x = 1;`, "widgets/planted.ts has no layer"],
  ["lib/planted.ts", `import "../widgets/button";`, "widgets/button has no layer"],
  // What the layers allow.
  ["repository/planted.ts", `import { isInShell } from "../shell";\nvoid isInShell();`, null],
  ["shell/planted.ts", `import { invoke } from "./bridge";\nvoid invoke("ping");`, null],
  ["shell/planted.test.ts", `import "../test/fakeBridge";\nimport "../components/ui/toaster";`, null],
  ["editor/planted.ts", `import "../sidebar/library";\nexport const load = () => import("../store");`, null],
  ["records.test.ts", `import "./test/macros";`, null],
];

for (const [file, text, expected] of cases) {
  test(`src/${file}: ${text.split("\n")[0]}`, async () => {
    const [result] = await eslint.lintText(text, { filePath: path.join(ui, "src", file) });
    const found = result.messages.map((message) => `${message.ruleId}: ${message.message}`);
    if (expected === null) assert.deepEqual(found, []);
    else {
      assert.equal(found.length, 1, found.join("\n"));
      assert.ok(found[0].split(": ").slice(1).join(": ").startsWith(expected), found[0]);
    }
  });
}
