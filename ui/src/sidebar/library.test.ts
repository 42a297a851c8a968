import { describe, expect, it } from "vitest";

import { makeMacro } from "../test/macros";
import type { Script } from "../types";
import { arrangeLibrary } from "./library";

const macro = (name: string, folder?: string | null) => makeMacro(`id-${name}`, { name, ...(folder === undefined ? {} : { folder }) });

// Each case: the macro list, the folder list, the groups shown as "folder: macros" and the no-folder area.
const cases: [string, Script[], string[], string[], string[]][] = [
  ["folders in code-unit order", [], ["b", "A", "a"], ["A:", "a:", "b:"], []],
  ["non-ASCII after ASCII letters, as code units compare", [], ["é", "z", "Z"], ["Z:", "z:", "é:"], []],
  ["macros by the locale-aware comparison", [macro("beta", "g"), macro("Alpha", "g")], ["g"], ["g: Alpha beta"], []],
  [
    "absent, null and the empty folder in the no-folder area, sorted",
    [macro("c"), macro("b", null), macro("a", "")],
    [],
    [],
    ["a", "b", "c"],
  ],
  [
    "folders only macros name after the listed ones, in first-named order",
    [macro("m1", "zeta"), macro("m2", "b"), macro("m3", "alpha"), macro("m4", "zeta")],
    ["b"],
    ["b: m2", "zeta: m1 m4", "alpha: m3"],
    [],
  ],
  ["a folder named twice in the list is one group", [macro("x", "f")], ["f", "f"], ["f: x"], []],
];

describe("arrangeLibrary", () => {
  it.each(cases)("%s", (_name, scripts, folders, groups, noFolder) => {
    const layout = arrangeLibrary(scripts, folders);
    expect(layout.folders.map((g) => `${g.name}:${g.scripts.map((s) => ` ${s.name}`).join("")}`)).toEqual(groups);
    expect(layout.noFolder.map((s) => s.name)).toEqual(noFolder);
  });

  it("leaves its arguments as they were", () => {
    const scripts = [macro("b"), macro("a")];
    const folders = ["b", "a"];
    arrangeLibrary(scripts, folders);
    expect(scripts.map((s) => s.name)).toEqual(["b", "a"]);
    expect(folders).toEqual(["b", "a"]);
  });
});
