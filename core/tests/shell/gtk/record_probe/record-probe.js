// Runs before the page's own scripts: opens the trigger selector, picks Ctrl, Alt and J, lets the
// window draw "ctrl+alt+j" in the selection box, then switches recording on and, once the box says
// "Recording...", reports the box's place in the window title.
(() => {
  const bridge = window.__SHELL_INTERNALS__;
  if (!bridge) return;
  const { until, drawn } = window.__probe;
  const button = (label) => until(() => [...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent === label));
  (async () => {
    await until(() => document.title === "Keltrin v0.0.20" && document.querySelector('[aria-label="Macro trigger"]'));
    document.querySelector('[aria-label="Macro trigger"]').click();
    const box = await until(() => document.querySelector('[role="status"][aria-label="Selected Combination"]'));
    (await button("Clear")).click();
    for (const label of ["Ctrl", "Alt", "J"]) (await button(label)).click();
    await until(() => box.textContent === "ctrl+alt+j");
    // The sheet slides in; the combination is drawn once it stands.
    await until(() => document.getAnimations().length === 0);
    await drawn();
    (await button("Record Hotkey")).click();
    await until(() => box.textContent.startsWith("Recording..."));
    await drawn();
    const at = box.getBoundingClientRect();
    await bridge.setTitle(`record-probe | box ${[at.left, at.top, at.width, at.height].map(Math.round).join(",")}`);
  })();
})();
