// The page's lint: typescript-eslint's recommended rules, React's hooks rules (including the ones
// that check what the React compiler relies on), and the page's layers.
//
// The layers of src/, lowest first; a module imports only from its own layer or a lower one:
//   low      types.ts records.ts app-version.ts (the macro's types and helpers, no state),
//            lib/ (small helpers), styles/ (stylesheets only, nothing to lint), components/ui/ (widgets),
//            shell/ (the only module that touches the shell's bridge), store/ (the persisted UI store),
//            repository/ (the library, native or in local storage), test/ (what tests share)
//   feature  sidebar/ editor/ toolbar/ settings/ help/ import-export/ frame/ native-sync/
//   entry    main.tsx (starts what runs in the background) and App.tsx (the frame)
// Features may use each other. Two rules keep the layers, for tests as for the code they test:
//   - a low module imports no feature and no entry module, a feature no entry module, statically
//     or with import();
//   - the bridge (`window.__SHELL_INTERNALS__`) is named only in shell/ and in the tests' stand-in
//     (test/fakeBridge.ts): everything else reaches the shell through shell/'s functions.
// Imports in src/ are relative, so what a folder may not import is recognised by the path's start:
// "../editor" from store/, "../../editor" from components/ui/, "./editor" from src/ itself.
import js from "@eslint/js";
import { defineConfig } from "eslint/config";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

const features = ["sidebar", "editor", "toolbar", "settings", "help", "import-export", "frame", "native-sync"];
const entries = ["main", "App"];

// Each low folder with its depth below src/ ("" is src/ itself: its loose files are low but the
// entry modules, and the folders beside them are matched by their own entries).
const lowFolders = {
  "": 0,
  lib: 1,
  "components/ui": 2,
  shell: 1,
  store: 1,
  repository: 1,
  test: 1,
};

const bridgeName = "__SHELL_INTERNALS__";
const bridgeRestrictions = [
  {
    selector: `Identifier[name='${bridgeName}'], Literal[value='${bridgeName}']`,
    message: "Only shell/ touches the shell's bridge: use its functions (tests: test/fakeBridge).",
  },
];

// The rules of a module `depth` folders below src/ that may import none of `above` (folder or
// module names of src/).
function layerRules(depth, above, { mayNameBridge = false } = {}) {
  const up = depth === 0 ? "\\./" : "(\\.\\./)".repeat(depth);
  const regex = `^${up}(${above.join("|")})(\\.tsx?)?(/|$)`;
  const message = "Imports go down the layers only (entry, feature, low: see eslint.config.js).";
  return {
    "no-restricted-imports": ["error", { patterns: [{ regex, message }] }],
    "no-restricted-syntax": [
      "error",
      ...(mayNameBridge ? [] : bridgeRestrictions),
      // no-restricted-imports does not look at import() expressions.
      { selector: `ImportExpression[source.value=/${regex.replaceAll("/", "\\/")}/]`, message },
    ],
  };
}

// One block per nesting level of a folder's files (a few levels below it), each with the rules
// for its depth, so a subfolder is held to its folder's layer too; src/ itself holds only its loose
// files.
function inFolder(folder, depth, rulesAt, { ignores = [] } = {}) {
  return (folder ? [0, 1, 2, 3] : [0]).map((nesting) => ({
    files: [["src", folder, "*/".repeat(nesting) + "*.{ts,tsx}"].filter(Boolean).join("/")],
    ignores,
    rules: rulesAt(depth + nesting),
  }));
}

const srcFiles = ["src/**/*.{ts,tsx}"];
const aboveLow = [...features, ...entries];

export default defineConfig(
  { ignores: ["dist/", "node_modules/"] },
  js.configs.recommended,
  tseslint.configs.recommended,
  {
    files: srcFiles,
    extends: [reactHooks.configs.flat.recommended],
    languageOptions: { globals: globals.browser },
    rules: { "no-restricted-syntax": ["error", ...bridgeRestrictions] },
  },
  features.map((folder) => inFolder(folder, 1, (at) => layerRules(at, entries))),
  Object.entries(lowFolders).map(([folder, depth]) =>
    inFolder(folder, depth, (at) => layerRules(at, aboveLow, { mayNameBridge: folder === "shell" }), {
      ignores: folder === "" ? entries.map((name) => `src/${name}.tsx`) : [],
    }),
  ),
  { files: ["src/test/fakeBridge.ts"], rules: layerRules(1, aboveLow, { mayNameBridge: true }) },
  // An object's other members are taken by leaving one out with a rest sibling (`{ id: _id, ...rest }`);
  // unused names otherwise are the compiler's to report as well.
  { rules: { "@typescript-eslint/no-unused-vars": ["error", { ignoreRestSiblings: true }] } },
  { files: ["*.{js,ts}", "scripts/**"], languageOptions: { globals: globals.node } },
  // The browser tests and the benchmark run in Node and hand functions to the page they drive
  // (evaluate, init scripts): those run in the browser.
  { files: ["e2e/**", "bench/**"], languageOptions: { globals: { ...globals.node, ...globals.browser } } },
  // The page bridge (bridge/page-bridge.js) is a classic script the window injects before the page's
  // own, in the page's browser world: not a module, and it names the bridge it defines.
  {
    files: ["bridge/**/*.js"],
    languageOptions: { sourceType: "script", globals: globals.browser },
    rules: { "no-restricted-syntax": "off" },
  },
);
