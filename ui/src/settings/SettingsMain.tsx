// The settings view.
export function SettingsMain() {
  return <section aria-label="Settings" className="min-h-0 flex-1 overflow-auto" />;
}
