// The page's layers as an ESLint rule; eslint.config.js holds the table it keeps.
//
// Every module under src/ has a rank, by its folder or, for a loose file of src/, by its name. An
// import (static, `export … from`, or import() of a fixed path) may reach its own rank or a lower one
// only, so no folder builds on one above it and folders of different ranks form no cycle. A test
// ranks at least with the helpers tests share: nothing imports a test, so what it uses closes no
// cycle. A few modules are their folder's own and are refused to every file outside it.
//
// Paths are resolved against the importing file, not matched as text, so the rule holds at every
// depth of a folder and for every spelling of a path ("../lib/../store"). A file whose place the table
// does not name is refused too: a new folder gets its rank before it gets its code.
import path from "node:path";

const sourceFile = /(\.test)?\.tsx?$/;

/**
 * The rule over `src` (an absolute folder), from `ranks` (lowest first; each a list of folders,
 * written "lib/", and loose files of src/, written "types.ts"), the rank tests share (`testsRankWith`,
 * one of those names) and `ownFolderOnly` (module path under src/ → what the rest of the page uses).
 */
export function layersRule({ src, ranks, testsRankWith, ownFolderOnly }) {
  const places = new Map(
    ranks.flatMap((names, rank) => names.map((label) => [label.replace(/\/$/, "").replace(sourceFile, ""), { label, rank }])),
  );
  const testsRank = places.get(testsRankWith.replace(/\/$/, "")).rank;

  // The table's place of a path under src/ (slashes, with or without its extension).
  function placeOf(relative) {
    const parts = relative.split("/");
    if (parts.length === 1) return places.get(parts[0].replace(sourceFile, ""));
    return places.get(parts.slice(0, 2).join("/")) ?? places.get(parts[0]);
  }

  // The path under src/ (with slashes) of an absolute path, or undefined outside src/.
  function underSrc(absolute) {
    const parts = path.relative(src, absolute).split(path.sep);
    return parts[0] === ".." || path.isAbsolute(parts[0]) ? undefined : parts.join("/");
  }

  // What an import of `specifier` from `file` reaches under src/; undefined for a package.
  function importTarget(file, specifier) {
    if (!specifier.startsWith(".")) return undefined;
    return underSrc(path.resolve(path.dirname(file), specifier.replace(/\?.*$/, "")));
  }

  return {
    meta: {
      type: "problem",
      docs: { description: "Imports go down the page's layers only; some modules stay in their folder." },
      schema: [],
      messages: {
        above: "{{from}} may not import {{to}}, a layer above it: imports go down the layers only (see eslint.config.js).",
        ownFolder: "Only {{folder}} imports {{module}}: use {{instead}}.",
        noPlace: "{{name}} has no layer: give it a rank in eslint.config.js.",
      },
    },
    create(context) {
      const file = underSrc(context.filename);
      if (file === undefined) return {};
      const own = placeOf(file);
      const rank = own && (/\.test\.tsx?$/.test(file) ? Math.max(own.rank, testsRank) : own.rank);

      function check(source) {
        // A path the import names outright; one built at run time cannot be checked here.
        const fixed = source.type === "TemplateLiteral" && source.expressions.length === 0;
        const specifier = fixed ? source.quasis[0].value.cooked : source.type === "Literal" ? source.value : undefined;
        if (typeof specifier !== "string") return;
        const target = importTarget(context.filename, specifier);
        if (target === undefined) return;
        const module = target.replace(sourceFile, "");
        if (Object.hasOwn(ownFolderOnly, module)) {
          const folder = path.posix.dirname(module) + "/";
          if (!file.startsWith(folder)) {
            context.report({ node: source, messageId: "ownFolder", data: { folder, module, instead: ownFolderOnly[module] } });
          }
          return;
        }
        const to = placeOf(target);
        if (!to) context.report({ node: source, messageId: "noPlace", data: { name: target } });
        else if (own && to.rank > rank) context.report({ node: source, messageId: "above", data: { from: own.label, to: to.label } });
      }

      return {
        Program(node) {
          if (!own) context.report({ node, messageId: "noPlace", data: { name: file } });
        },
        ImportDeclaration: (node) => check(node.source),
        ExportNamedDeclaration: (node) => node.source && check(node.source),
        ExportAllDeclaration: (node) => check(node.source),
        ImportExpression: (node) => check(node.source),
      };
    },
  };
}
