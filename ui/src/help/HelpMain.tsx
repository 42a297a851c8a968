// The help view with the user guide.
export function HelpMain() {
  return <section aria-label="Help" className="min-h-0 flex-1 overflow-auto" />;
}
