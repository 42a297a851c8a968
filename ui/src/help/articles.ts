// The built-in user guide: nine Markdown articles embedded in the page when it is built (reading
// them needs no network), their catalogue in display order, and the search over them. Titles and
// descriptions are derived once, when the help view's code is loaded.

export type GuideCategory = "getting-started" | "core-features" | "advanced" | "reference" | "troubleshooting";

export interface GuideArticle {
  id: string;
  title: string;
  description?: string;
  content: string;
  category: GuideCategory;
}

/** The categories in display order with their labels ("advanced" has no article, so never shows). */
export const guideCategories: readonly { id: GuideCategory; label: string }[] = [
  { id: "getting-started", label: "Getting Started" },
  { id: "core-features", label: "Core Features" },
  { id: "reference", label: "Reference" },
  { id: "advanced", label: "Advanced" },
  { id: "troubleshooting", label: "Troubleshooting" },
];

const sources = import.meta.glob<string>("./guide/*.md", { query: "?raw", import: "default", eager: true });

/** The article's Markdown by id (its file name without ".md"). */
function source(id: string): string {
  const text = sources[`./guide/${id}.md`];
  if (text === undefined) throw new Error(`the guide has no article ${id}.md`);
  return text;
}

/** The first line without one leading "#" and the blanks after it, trimmed; the fallback when empty. */
export function deriveTitle(content: string, fallback: string): string {
  const firstLine = content.split("\n", 1)[0];
  const title = firstLine.replace(/^#\s*/, "").trim();
  return title === "" ? fallback : title;
}

const INLINE_LINK = /\[[^\]]*\]\([^)]*\)/g;
const DESCRIPTION_LENGTH = 150;

/**
 * The first plain line after the title (not a heading, not a comment), without its inline links,
 * cut to 150 characters and always followed by "..."; empty when there is none.
 */
export function deriveDescription(content: string): string {
  const line = content
    .split("\n")
    .slice(1)
    .map((text) => text.trim())
    .find((text) => text !== "" && !text.startsWith("#") && !text.startsWith("<!--"));
  if (line === undefined) return "";
  return line.replace(INLINE_LINK, "").slice(0, DESCRIPTION_LENGTH) + "...";
}

const catalogue: readonly { id: string; title: string; category: GuideCategory; description?: string }[] = [
  { id: "index", title: "Keltrin User Guide", category: "getting-started", description: "Welcome to Keltrin, your powerful desktop automation companion!" },
  { id: "quick-start", title: "Quick Start", category: "getting-started" },
  { id: "creating-macros", title: "Creating Macros", category: "core-features" },
  { id: "triggers-hotkeys", title: "Triggers & Hotkeys", category: "core-features" },
  { id: "organizing-macros", title: "Organizing Macros", category: "core-features" },
  { id: "action-reference", title: "Action Reference", category: "reference" },
  { id: "settings-preferences", title: "Settings & Preferences", category: "reference" },
  { id: "safety-best-practices", title: "Safety & Best Practices", category: "reference" },
  { id: "troubleshooting-faq", title: "Troubleshooting & FAQ", category: "troubleshooting" },
];

/** Builds catalogue entries from Markdown texts; the page's catalogue is built from the guide's files. */
export function buildArticles(read: (id: string) => string): GuideArticle[] {
  return catalogue.map(({ id, title, category, description }) => {
    const content = read(id);
    return { id, title: deriveTitle(content, title), description: description ?? deriveDescription(content), content, category };
  });
}

export const guideArticles: readonly GuideArticle[] = buildArticles(source);

export function getArticle(id: string): GuideArticle | undefined {
  return guideArticles.find((article) => article.id === id);
}

/** Articles, in catalogue order, whose title, description or content holds the query (lower case, untrimmed). */
export function searchArticles(query: string, articles: readonly GuideArticle[] = guideArticles): GuideArticle[] {
  const needle = query.toLowerCase();
  return articles.filter((article) => [article.title, article.description ?? "", article.content].some((text) => text.toLowerCase().includes(needle)));
}

/** The list the view shows: the category's articles, or a search over the whole catalogue. */
export function listArticles(category: GuideCategory | "all", search: string, articles: readonly GuideArticle[] = guideArticles): GuideArticle[] {
  if (search.trim() !== "") return searchArticles(search, articles);
  return category === "all" ? [...articles] : articles.filter((article) => article.category === category);
}

/** What a click on a link in an article does. */
export type LinkAction = { kind: "open"; url: string } | { kind: "article"; id: string } | { kind: "fragment"; hash: string } | { kind: "none" };

/**
 * Web addresses go to the system browser and ".md" targets to articles (an unknown one to the
 * index). Of any other target only an in-page "#…" fragment is followed: the page is the whole
 * program, so a relative address would leave the window blank until a restart.
 */
export function linkAction(target: string | undefined): LinkAction {
  const href = target ?? "";
  if (href.startsWith("http")) return { kind: "open", url: href };
  if (href.endsWith(".md")) {
    const id = href.slice(0, -".md".length);
    return { kind: "article", id: getArticle(id) ? id : "index" };
  }
  if (href === "" || href.startsWith("#")) return { kind: "fragment", hash: href || "#" };
  return { kind: "none" };
}
