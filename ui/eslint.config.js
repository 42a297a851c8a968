// The page's lint: typescript-eslint's recommended rules, React's hooks rules (including the ones
// that check what the React compiler relies on), and the page's layers.
//
// The layers of src/ are the ranks below, lowest first. A module imports only from its own rank or a
// lower one, statically, with `export … from` or with import() (lint/layers.js keeps this, resolving
// each path against the importing file, so it holds at every depth of a folder):
//   - a low folder imports no folder above it, no feature and no entry module, and the low folders
//     form no cycle; features share a rank and may use each other, the entry modules too;
//   - a test (`*.test.ts(x)`) ranks at least with test/, the helpers tests share: a low folder's tests
//     may use them and the widgets they drive, but no feature or entry module;
//   - a folder or loose file of src/ that the table does not name is refused until it has a rank.
// Two rules keep the shell's bridge in shell/, the only module that touches it; everything else
// reaches the shell through shell/'s named functions:
//   - only shell/ imports shell/bridge (the raw invoke, listen and channels);
//   - the bridge (`window.__SHELL_INTERNALS__`) is named only in shell/ and in the tests' stand-in
//     (test/fakeBridge.ts).
import js from "@eslint/js";
import { defineConfig } from "eslint/config";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

import { layersRule } from "./lint/layers.js";

const ranks = [
  // The macro's types and helpers (no state, no side effects), the version, the stylesheets.
  ["types.ts", "records.ts", "app-version.ts", "styles/"],
  ["lib/"], // small helpers
  ["components/ui/"], // widgets
  ["shell/"], // the page's only road to the shell
  ["store/"], // the persisted UI store
  ["repository/"], // the library, native or in local storage
  ["test/"], // what tests share
  ["sidebar/", "editor/", "toolbar/", "settings/", "help/", "import-export/", "frame/", "native-sync/"], // features
  ["main.tsx", "App.tsx"], // the entry (starts what runs in the background) and the frame
];

const ownFolderOnly = { "shell/bridge": "shell/'s named functions (shell/index.ts, shell/useNativeEvent.ts)" };

const layers = layersRule({ src: `${import.meta.dirname}/src`, ranks, testsRankWith: "test/", ownFolderOnly });

const bridgeName = "__SHELL_INTERNALS__";

export default defineConfig(
  { ignores: ["dist/", "node_modules/"] },
  js.configs.recommended,
  tseslint.configs.recommended,
  {
    // The page's code, with the plain JavaScript a window test serves as it is (lib/download.js).
    files: ["src/**/*.{ts,tsx,js}"],
    extends: [reactHooks.configs.flat.recommended],
    plugins: { keltrin: { rules: { layers } } },
    languageOptions: { globals: globals.browser },
    rules: {
      "keltrin/layers": "error",
      "no-restricted-syntax": [
        "error",
        {
          selector: `Identifier[name='${bridgeName}'], Literal[value='${bridgeName}']`,
          message: "Only shell/ touches the shell's bridge: use its functions (tests: test/fakeBridge).",
        },
      ],
    },
  },
  { files: ["src/shell/**", "src/test/fakeBridge.ts"], rules: { "no-restricted-syntax": "off" } },
  // An object's other members are taken by leaving one out with a rest sibling (`{ id: _id, ...rest }`);
  // unused names otherwise are the compiler's to report as well.
  { rules: { "@typescript-eslint/no-unused-vars": ["error", { ignoreRestSiblings: true }] } },
  { files: ["*.{js,ts}", "scripts/**", "lint/**"], languageOptions: { globals: globals.node } },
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
