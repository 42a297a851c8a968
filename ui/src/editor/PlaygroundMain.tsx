// The macro editor, the "playground" view.
export function PlaygroundMain() {
  return <section aria-label="Editor" className="min-h-0 flex-1 overflow-auto" />;
}
