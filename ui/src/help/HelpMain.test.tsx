import { fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { installFakeBridge, removeFakeBridge, settle } from "../test/fakeBridge";
import { HelpMain } from "./HelpMain";

// Rendering whole articles (and the first load of the Markdown stack) takes seconds on a busy
// two-core machine; the default bound of 5 s is too tight there.
vi.setConfig({ testTimeout: 60_000 });

afterEach(removeFakeBridge);

const listed = () => within(screen.getByRole("navigation", { name: "Articles" })).queryAllByRole("button").map((b) => b.textContent);
const title = () => document.querySelector("article > header h1")!.textContent;

describe("HelpMain", () => {
  it("starts at the index with nine articles and the four categories", () => {
    render(<HelpMain />);
    expect(screen.getByText("9 articles")).toBeTruthy();
    expect(listed()).toHaveLength(9);
    expect(title()).toBe("Keltrin User Guide");
    expect(within(screen.getByRole("group", { name: "Categories" })).getAllByRole("button").map((b) => b.textContent)).toEqual([
      "Getting Started",
      "Core Features",
      "Reference",
      "Troubleshooting",
    ]);
  });

  it("filters by category, searches over all categories, and clears both", () => {
    render(<HelpMain />);
    fireEvent.click(screen.getByRole("button", { name: "Reference" }));
    expect(listed()).toEqual(["Action Reference", "Settings & Preferences", "Safety & Best Practices"]);
    fireEvent.change(screen.getByPlaceholderText("Search guide..."), { target: { value: "Quick Start" } });
    expect(listed()).toContain("Quick Start");
    fireEvent.change(screen.getByPlaceholderText("Search guide..."), { target: { value: "no such words here" } });
    expect(screen.getByText('No articles found matching "no such words here"')).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Clear filters" }));
    expect(listed()).toHaveLength(9);
    expect((screen.getByPlaceholderText("Search guide...") as HTMLInputElement).value).toBe("");
  });

  it("follows an article link, and hands a web link to the shell while the article stays", async () => {
    const bridge = installFakeBridge();
    render(<HelpMain />);
    const before = window.location.href;
    fireEvent.click(screen.getAllByRole("link", { name: "Quick Start" }).at(-1)!);
    expect(title()).toBe("Quick Start");
    fireEvent.click(screen.getByRole("button", { name: "Troubleshooting & FAQ" }));
    fireEvent.click(screen.getByRole("link", { name: "Microsoft's WebView2 page" }));
    await settle();
    expect(bridge.calls.filter((c) => c.cmd === "plugin:shell|open")).toEqual([
      { cmd: "plugin:shell|open", args: { path: "https://developer.microsoft.com/microsoft-edge/webview2/" } },
    ]);
    expect(title()).toBe("Troubleshooting & FAQ");
    expect(window.location.href).toBe(before);
  });

  it("never lets the web view follow a link itself", async () => {
    const { ArticleMarkdown } = await import("./ArticleMarkdown");
    const opened: (string | undefined)[] = [];
    render(<ArticleMarkdown content="[page](other.html) [site](https://example.com/x)" onLink={(href) => opened.push(href)} />);
    const before = window.location.href;
    const clicks = screen.getAllByRole("link").map((link) => fireEvent.click(link));
    expect(clicks).toEqual([false, false]);
    expect(opened).toEqual(["other.html", "https://example.com/x"]);
    expect(window.location.href).toBe(before);
    expect(screen.getAllByRole("link").map((link) => link.getAttribute("target"))).toEqual([null, null]);
  });
});
