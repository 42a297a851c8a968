// Runs before the page's own scripts. Reports where the trigger field is and a spot of the main
// column that holds no control, then counts the context-menu events the page gets and reports each
// count once the page has handled that event: the window has by then heard from the page whether to
// show a menu of its own. The test right-clicks with the real pointer and reads the steps from the
// window title.
(() => {
  const bridge = window.__SHELL_INTERNALS__;
  if (!bridge) return;
  const { until, drawn } = window.__probe;
  let menus = 0;
  window.addEventListener("contextmenu", () => {
    menus += 1;
    const seen = menus;
    // In a task of its own: the page's report goes after the event's own answer to the window.
    setTimeout(() => bridge.setTitle(`menu-probe | contextmenu ${seen}`), 0);
  });
  (async () => {
    const field = await until(() => document.title === "Keltrin v0.0.20" && document.querySelector('[aria-label="Macro trigger"]'));
    await drawn();
    const at = field.getBoundingClientRect();
    const blank = [Math.round(window.innerWidth * 0.6), window.innerHeight - 20];
    await bridge.setTitle(
      `menu-probe | field ${Math.round(at.left + at.width / 2)},${Math.round(at.top + at.height / 2)} | blank ${blank.join(",")}`,
    );
  })();
})();
