// Pings the core through the shell's page bridge and shows the reply, so a glance at the window says
// whether page, shell and core are wired together.
(async () => {
  const out = document.getElementById("reply");
  const bridge = window.__SHELL_INTERNALS__;
  if (!bridge) {
    out.textContent = "no shell bridge: the page runs outside the program";
    return;
  }
  try {
    out.textContent = JSON.stringify(await bridge.invoke("ping", {}));
  } catch (error) {
    out.textContent = "error: " + JSON.stringify(error);
  }
})();
