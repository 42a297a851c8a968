// Runs before the page's own scripts: counts security-policy violations from the start, then, once
// the page has set its title and drawn its header, opens the macro details panel, waits for it and
// reports through the window title.
(() => {
  const violations = [];
  document.addEventListener("securitypolicyviolation", (event) => {
    violations.push(`${event.violatedDirective}:${event.blockedURI || "inline"}`);
  });
  const bridge = window.__SHELL_INTERNALS__;
  if (!bridge) return;
  const { until, drawn } = window.__probe;
  (async () => {
    await until(() => document.title === "Keltrin v0.0.20" && document.querySelector('[title="Edit Description"]'));
    document.querySelector('[title="Edit Description"]').click();
    await until(() => document.querySelector('[role="dialog"]'));
    // The dialog writes its style element as it mounts; two frames later it has been applied.
    await drawn();
    const dialog = document.querySelector('[role="dialog"]');
    const heading = dialog ? dialog.querySelector("h2")?.textContent : "none";
    await bridge.setTitle(`page-report | dialog=${heading} | violations=${violations.length} ${violations.join(" ")}`.trim());
  })();
})();
