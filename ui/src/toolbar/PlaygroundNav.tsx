// The editor toolbar, shown above the editor only.
export function PlaygroundNav() {
  return <div aria-label="Toolbar" role="toolbar" className="shrink-0" />;
}
