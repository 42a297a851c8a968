import { describe, expect, it } from "vitest";

import { buildArticles, deriveDescription, deriveTitle, getArticle, guideArticles, guideCategories, linkAction, listArticles, searchArticles } from "./articles";

describe("deriveTitle", () => {
  it.each([
    ["a heading line", "# Quick Start\nText", "Quick Start"],
    ["a carriage return before the line feed", "# Quick Start\r\nText", "Quick Start"],
    ["no blank after the hash", "#Quick Start\n", "Quick Start"],
    ["only one hash is removed", "## Quick Start\n", "# Quick Start"],
    ["a line without a hash", "  Plain title  \nText", "Plain title"],
    ["an empty heading", "#\nText", "Fallback"],
    ["blanks only", "#   \r\nText", "Fallback"],
    ["empty content", "", "Fallback"],
  ])("%s", (_, content, title) => {
    expect(deriveTitle(content, "Fallback")).toBe(title);
  });
});

describe("deriveDescription", () => {
  const long = "x".repeat(200);
  it.each([
    ["a short line still gets the ellipsis", "# T\nShort text.", "Short text...."],
    ["a line over 150 characters is cut", `# T\n${long}`, "x".repeat(150) + "..."],
    ["exactly 150 characters", `# T\n${"y".repeat(150)}`, "y".repeat(150) + "..."],
    ["headings, comments and blank lines are skipped", "# T\n\n## Sub\n<!-- note -->\n   \nBody line\nLater", "Body line..."],
    ["a carriage return and blanks are trimmed", "# T\r\n\r\n  Body\r\nLater", "Body..."],
    ["a link is removed with its text", "# T\nSee [Quick Start](quick-start.md) first", "See  first..."],
    ["every link is removed", "# T\n[a](a.md)[b](https://x.example)end", "end..."],
    ["the first line is never the description", "Only a first line", ""],
    ["no plain line", "# T\n## Sub\n<!-- c -->", ""],
  ])("%s", (_, content, description) => {
    expect(deriveDescription(content)).toBe(description);
  });
});

describe("the catalogue", () => {
  it("holds the nine articles in order, titled from their first lines, in their categories", () => {
    expect(guideArticles.map((a) => [a.id, a.title, a.category])).toEqual([
      ["index", "Keltrin User Guide", "getting-started"],
      ["quick-start", "Quick Start", "getting-started"],
      ["creating-macros", "Creating Macros", "core-features"],
      ["triggers-hotkeys", "Triggers & Hotkeys", "core-features"],
      ["organizing-macros", "Organizing Macros", "core-features"],
      ["action-reference", "Action Reference", "reference"],
      ["settings-preferences", "Settings & Preferences", "reference"],
      ["safety-best-practices", "Safety & Best Practices", "reference"],
      ["troubleshooting-faq", "Troubleshooting & FAQ", "troubleshooting"],
    ]);
    for (const article of guideArticles) expect(article.content.startsWith(`# ${article.title}\n`), article.id).toBe(true);
  });

  it("gives the index its fixed description and derives the others", () => {
    expect(getArticle("index")?.description).toBe("Welcome to Keltrin, your powerful desktop automation companion!");
    for (const article of guideArticles.slice(1)) expect(article.description).toBe(deriveDescription(article.content));
    expect(guideArticles.slice(1).every((a) => a.description!.length > 3)).toBe(true);
  });

  it("falls back to the fixed title when an article's first line gives none", () => {
    const built = buildArticles((id) => (id === "quick-start" ? "#\nBody" : `# ${id}\n`));
    expect(built[1].title).toBe("Quick Start");
    expect(built[2].title).toBe("creating-macros");
  });

  it("leaves the advanced category empty", () => {
    expect(guideCategories.filter((c) => guideArticles.some((a) => a.category === c.id)).map((c) => c.label)).toEqual([
      "Getting Started",
      "Core Features",
      "Reference",
      "Troubleshooting",
    ]);
  });
});

describe("the guide's links", () => {
  const links = (content: string) => [...content.matchAll(/\]\(([^)]*)\)/g)].map((m) => m[1]);

  it("every link names an article of the catalogue or is a web address", () => {
    for (const article of guideArticles) {
      for (const target of links(article.content)) {
        const known = /^https?:\/\//.test(target) || (target.endsWith(".md") && !!getArticle(target.slice(0, -3)));
        expect(known, `${article.id}: ${target}`).toBe(true);
      }
    }
  });

  it.each([
    ["index", ["quick-start", "creating-macros", "triggers-hotkeys", "organizing-macros", "action-reference", "settings-preferences", "safety-best-practices", "troubleshooting-faq"]],
    ["quick-start", ["creating-macros"]],
    ["creating-macros", ["triggers-hotkeys", "organizing-macros", "action-reference"]],
    ["triggers-hotkeys", ["organizing-macros"]],
    ["organizing-macros", ["settings-preferences"]],
    ["action-reference", ["creating-macros", "triggers-hotkeys"]],
    ["settings-preferences", []],
    ["safety-best-practices", ["troubleshooting-faq"]],
    ["troubleshooting-faq", ["safety-best-practices", "creating-macros"]],
  ])("%s links to its neighbours", (id, targets) => {
    const found = new Set(links(getArticle(id)!.content).filter((t) => t.endsWith(".md")).map((t) => t.slice(0, -3)));
    expect([...found].sort()).toEqual([...targets].sort());
  });

  it("the index closes with a link to the quick start", () => {
    expect(links(getArticle("index")!.content).at(-1)).toBe("quick-start.md");
  });
});

describe("searchArticles and the list", () => {
  const byHand = (query: string) =>
    guideArticles.filter((a) => [a.title, a.description ?? "", a.content].some((t) => t.toLowerCase().includes(query.toLowerCase()))).map((a) => a.id);

  it.each(["F9", "f9", "TRIGGER", "Skip Point", " hotkey"])("%j matches in any letter case, in catalogue order", (query) => {
    const found = searchArticles(query).map((a) => a.id);
    expect(found).toEqual(byHand(query));
    expect(found.length).toBeGreaterThan(0);
  });

  it("F9 is found in several articles", () => {
    expect(searchArticles("F9").map((a) => a.id)).toEqual(expect.arrayContaining(["index", "quick-start", "settings-preferences"]));
  });

  it("does not trim the query", () => {
    expect(searchArticles("   ").map((a) => a.id)).toEqual(byHand("   "));
    expect(searchArticles("zz-no-such-text").length).toBe(0);
  });

  it.each<[string, Parameters<typeof listArticles>[0], string, string[]]>([
    ["everything", "all", "", guideArticles.map((a) => a.id)],
    ["a category", "reference", "", ["action-reference", "settings-preferences", "safety-best-practices"]],
    ["spaces leave the category's list", "reference", "   ", ["action-reference", "settings-preferences", "safety-best-practices"]],
    ["spaces leave the whole list", "all", "  ", guideArticles.map((a) => a.id)],
    ["a search ignores the category", "reference", "F9", byHand("F9")],
  ])("%s", (_, category, search, ids) => {
    expect(listArticles(category, search).map((a) => a.id)).toEqual(ids);
  });
});

describe("linkAction", () => {
  it.each([
    ["a web address", "https://example.com/a", { kind: "open", url: "https://example.com/a" }],
    ["a plain http address", "http://example.com", { kind: "open", url: "http://example.com" }],
    ["an article", "quick-start.md", { kind: "article", id: "quick-start" }],
    ["an unknown article shows the index", "missing.md", { kind: "article", id: "index" }],
    ["a fragment", "#top", { kind: "fragment", hash: "#top" }],
    ["no target", undefined, { kind: "fragment", hash: "#" }],
    ["an empty target", "", { kind: "fragment", hash: "#" }],
    ["a relative address goes nowhere", "other/page.html", { kind: "none" }],
    ["a scheme address goes nowhere", "javascript:alert(1)", { kind: "none" }],
    ["a file address goes nowhere", "file:///etc/passwd", { kind: "none" }],
  ])("%s", (_, target, action) => {
    expect(linkAction(target)).toEqual(action);
  });
});
