// Runs before the page's own scripts. Counts the page's loads in its local storage; on the first it
// collapses the sidebar (Ctrl+B), which a new load of the page opens again. Once the sidebar stands,
// reports the load and the sidebar's state. The test ends the web view's process after the first
// report and reads the steps from the window title.
(() => {
  const bridge = window.__SHELL_INTERNALS__;
  if (!bridge) return;
  const { until, drawn } = window.__probe;
  const load = Number(localStorage.getItem("reload-probe.loads") ?? 0) + 1;
  localStorage.setItem("reload-probe.loads", String(load));
  (async () => {
    const sidebar = await until(() => document.title === "Keltrin v0.0.20" && document.querySelector('aside[data-sidebar="sidebar"]'));
    if (load === 1) {
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "b", ctrlKey: true, bubbles: true }));
      await until(() => sidebar.dataset.state === "collapsed");
    }
    // Its width changes over a short animation.
    await until(() => document.getAnimations().length === 0);
    await drawn();
    await bridge.setTitle(`reload-probe | load ${load} | ${sidebar.dataset.state}`);
  })();
})();
