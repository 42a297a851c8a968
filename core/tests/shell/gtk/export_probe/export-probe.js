// Runs before the page's own scripts: puts one macro into the library, lets the sidebar list it,
// exports it through its row's menu the way a user does, and reports the toast the page showed
// through the window title, where the window test reads it. The macro is named "My Macro #1"
// unless a script run before it (long-name.js) set another name.
(() => {
  const bridge = window.__SHELL_INTERNALS__;
  if (!bridge) return;
  const { until } = window.__probe;
  const script = {
    id: "export-probe",
    name: window.__exportProbeName ?? "My Macro #1",
    description: "Grüße ✓",
    actions: [
      { _id: "a1", type: "KeyPress", data: "a" },
      { _id: "a2", type: "Delay", data: 25 },
    ],
    loop_count: 2,
    trigger_mode: "one_shot",
  };
  (async () => {
    await until(() => document.title === "Keltrin v0.0.20");
    await bridge.invoke("save_script", { script });
    window.dispatchEvent(new CustomEvent("scriptsaved", { detail: script }));
    const more = await until(() => document.querySelector('[data-macro-id="export-probe"] [title="More"]'));
    more.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true, button: 0, pointerType: "mouse" }));
    const item = await until(() => [...document.querySelectorAll('[role="menuitem"]')].find((e) => e.textContent === "Export"));
    item.click();
    const toast = await until(() => document.querySelector("[data-sonner-toast] [data-title]"));
    await bridge.setTitle(`export-report | ${toast.textContent}`);
  })();
})();
