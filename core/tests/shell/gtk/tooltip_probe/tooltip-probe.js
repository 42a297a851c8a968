// Runs before the page's own scripts. Reports where the trigger field is; once the pointer rests on
// it and the page's tooltip is drawn, says so; once the field has been pressed and the trigger
// selector stands, reports where its Record Hotkey button is and how many tooltips the page shows;
// once recording has started, reports that, with the tooltips again. The test moves and clicks
// with the real pointer and reads each step from the window title.
(() => {
  const bridge = window.__SHELL_INTERNALS__;
  if (!bridge) return;
  const { until, drawn } = window.__probe;
  const centre = (element) => {
    const at = element.getBoundingClientRect();
    return `${Math.round(at.left + at.width / 2)},${Math.round(at.top + at.height / 2)}`;
  };
  const tooltips = () => document.querySelectorAll('[role="tooltip"]').length;
  const button = (label) =>
    until(() => [...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent === label));
  (async () => {
    const field = await until(() => document.title === "Keltrin v0.0.20" && document.querySelector('[aria-label="Macro trigger"]'));
    await drawn();
    await bridge.setTitle(`tooltip-probe | field ${centre(field)}`);
    await until(() => [...document.querySelectorAll('[role="tooltip"]')].some((t) => t.textContent === "Default macro trigger: F9"));
    await drawn();
    await bridge.setTitle("tooltip-probe | tooltip shown");
    const record = await button("Record Hotkey");
    // The sheet slides in; its buttons are where they stay once it stands.
    await until(() => document.getAnimations().length === 0);
    await drawn();
    await bridge.setTitle(`tooltip-probe | record ${centre(record)} | tooltips=${tooltips()}`);
    await button("Recording");
    await bridge.setTitle(`tooltip-report | recording | tooltips=${tooltips()}`);
  })();
})();
