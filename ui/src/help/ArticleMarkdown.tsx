// An article rendered as GitHub-flavoured Markdown in the guide's own compact style. Raw HTML in
// an article is dropped, not shown as text. Links are never followed by the web view itself: every
// click goes to `onLink`, and no link gets a target of its own (a "_blank" link would be opened a
// second time by the shell).
import type { MouseEvent } from "react";
import Markdown, { type Components } from "react-markdown";
import remarkGfm from "remark-gfm";

import "./guide.css";

export function ArticleMarkdown({ content, onLink }: { content: string; onLink: (href: string | undefined) => void }) {
  const components: Components = {
    a: ({ href, children }) => (
      <a
        href={href}
        onClick={(event: MouseEvent<HTMLAnchorElement>) => {
          event.preventDefault();
          onLink(href);
        }}
      >
        {children}
      </a>
    ),
  };
  return (
    <div className="guide-markdown">
      <Markdown remarkPlugins={[remarkGfm]} skipHtml components={components}>
        {content}
      </Markdown>
    </div>
  );
}
