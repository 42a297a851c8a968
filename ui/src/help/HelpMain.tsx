// The help view: the guide's catalogue with category filters and a search, and a reader that
// renders the chosen article. Its state (article, search, category) lives only while it is shown,
// so every visit starts at the index.
import { AlertCircle, BookOpen, ChevronLeft, FileText, HelpCircle, Search, Settings, Shield, Zap, type LucideIcon } from "lucide-react";
import { useLayoutEffect, useMemo, useRef, useState } from "react";

import { Button } from "../components/ui/button";
import { Input } from "../components/ui/input";
import { useIsMobile } from "../components/ui/useIsMobile";
import { cn } from "../lib/utils";
import { openUrl } from "../shell";
import { getArticle, guideArticles, guideCategories, linkAction, listArticles, type GuideCategory } from "./articles";
import { ArticleMarkdown } from "./ArticleMarkdown";

const CATEGORY_ICONS: Record<GuideCategory, LucideIcon> = {
  "getting-started": BookOpen,
  "core-features": Zap,
  reference: Settings,
  advanced: Shield,
  troubleshooting: AlertCircle,
};

// Only categories that hold an article get a button, in catalogue order.
const shownCategories = guideCategories.filter((category) => guideArticles.some((article) => article.category === category.id));

export function HelpMain() {
  const [selected, setSelected] = useState("index");
  const [search, setSearch] = useState("");
  const [category, setCategory] = useState<GuideCategory | "all">("all");
  const isMobile = useIsMobile();

  const article = getArticle(selected) ?? guideArticles[0];
  const list = useMemo(() => listArticles(category, search), [category, search]);
  const label = guideCategories.find((c) => c.id === article.category)!.label;
  const BadgeIcon = CATEGORY_ICONS[article.category];
  // The reader scrolls on its own, and an article opened in it starts at its top, not where the
  // one before was left.
  const reader = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    if (reader.current) reader.current.scrollTop = 0;
  }, [article.id]);

  const followLink = (href: string | undefined) => {
    const action = linkAction(href);
    if (action.kind === "open") {
      // Nobody waits: a refused address (outside the plugin's scope) simply is not opened.
      openUrl(action.url).catch((error: unknown) => console.error("Failed to open link:", error));
    } else if (action.kind === "article") {
      setSelected(action.id);
    } else if (action.kind === "fragment") {
      window.location.hash = action.hash;
    }
  };

  return (
    <div className="flex min-h-0 flex-1 overflow-hidden">
      <aside className="flex w-64 shrink-0 flex-col border-r border-border">
        <div className="flex flex-col gap-3 p-4">
          <div className="flex items-center gap-3">
            <div className="flex size-9 items-center justify-center bg-primary/15 text-primary">
              <HelpCircle className="size-5" />
            </div>
            <div className="min-w-0">
              <h2 className="font-semibold">User Guide</h2>
              <p className="text-xs text-muted-foreground">{`${guideArticles.length} articles`}</p>
            </div>
          </div>
          <div className="relative">
            <Search className="pointer-events-none absolute top-1/2 left-2.5 size-4 -translate-y-1/2 text-muted-foreground" />
            <Input aria-label="Search guide" placeholder="Search guide..." value={search} onChange={(event) => setSearch(event.target.value)} className="pl-8" />
          </div>
          <div className="flex flex-col gap-1" role="group" aria-label="Categories">
            {shownCategories.map(({ id, label: text }) => {
              const Icon = CATEGORY_ICONS[id];
              return (
                <Button key={id} variant="ghost" size="sm" aria-pressed={category === id} className={cn("justify-start", category === id && "bg-accent text-accent-foreground")} onClick={() => setCategory(id)}>
                  <Icon />
                  {text}
                </Button>
              );
            })}
          </div>
        </div>
        <nav aria-label="Articles" className="min-h-0 flex-1 overflow-y-auto px-2 pb-4">
          {list.length > 0 ? (
            list.map((entry) => (
              <Button
                key={entry.id}
                variant="ghost"
                size="sm"
                aria-current={entry.id === article.id ? "page" : undefined}
                className={cn("w-full justify-start", entry.id === article.id && "bg-accent text-accent-foreground")}
                onClick={() => setSelected(entry.id)}
              >
                <FileText />
                <span className="truncate">{entry.title}</span>
              </Button>
            ))
          ) : (
            <div className="flex flex-col items-center gap-2 px-2 py-8 text-center text-sm text-muted-foreground">
              <Search className="size-10 opacity-30" />
              <p>{`No articles found matching "${search}"`}</p>
              <Button
                variant="link"
                size="sm"
                onClick={() => {
                  setSearch("");
                  setCategory("all");
                }}
              >
                Clear filters
              </Button>
            </div>
          )}
        </nav>
      </aside>
      <article className="flex min-w-0 flex-1 flex-col">
        <header className="flex items-center gap-3 border-b border-border px-6 py-3">
          {isMobile && (
            <Button variant="ghost" size="icon-sm" aria-label="Back" onClick={() => setSelected("index")}>
              <ChevronLeft />
            </Button>
          )}
          <span className="flex shrink-0 items-center gap-1 bg-primary/15 px-2 py-0.5 text-[10px] font-medium tracking-wide text-primary uppercase">
            <BadgeIcon className="size-3" />
            {label}
          </span>
          <h1 className="truncate font-bold">{article.title}</h1>
        </header>
        <div ref={reader} className="min-h-0 flex-1 overflow-y-auto px-6 py-4">
          <ArticleMarkdown content={article.content} onLink={followLink} />
        </div>
      </article>
    </div>
  );
}
