// Runs before the page's own scripts: saves one macro into the library through the bridge, as the
// editor's save does, and reports the outcome through the window title, where the window test
// reads it.
(() => {
  const bridge = window.__SHELL_INTERNALS__;
  if (!bridge) return;
  const { until } = window.__probe;
  const script = {
    id: "save-probe",
    name: "Kept Macro",
    actions: [{ _id: "a1", type: "KeyPress", data: "a" }],
    loop_count: 1,
    trigger_mode: "one_shot",
  };
  (async () => {
    await until(() => document.title === "Keltrin v0.0.20");
    let outcome = "saved";
    try {
      await bridge.invoke("save_script", { script });
    } catch (error) {
      outcome = `failed: ${error}`;
    }
    await bridge.setTitle(`save-report | ${outcome}`);
  })();
})();
