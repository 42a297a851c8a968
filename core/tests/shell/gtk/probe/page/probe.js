// Restarts the program once, then watches the placeholder page's own ping and probes the bridge, then writes what it saw into the
// window title through the bridge, where the test reads it with xdotool.
(async () => {
  const bridge = window.__SHELL_INTERNALS__;
  if (!bridge) {
    document.title = "probe no-bridge";
    return;
  }
  // The first instance leaves a mark in the library and restarts; the probe reports from the second.
  const folders = await bridge.invoke("list_folders", {});
  if (!folders.includes("probe-restarted")) {
    await bridge.invoke("save_folder", { name: "probe-restarted" });
    bridge.invoke("restart_app", {});
    return;
  }
  const out = document.getElementById("reply");
  const shown = await new Promise((resolve) => {
    // The placeholder's text before its ping has come back.
    const waiting = "waiting for the core...";
    const done = () => out.textContent !== waiting && (resolve(out.textContent), true);
    if (!done()) new MutationObserver(() => done()).observe(out, { childList: true, characterData: true, subtree: true });
  });
  const outcome = (promise) => promise.then(() => "ran", (error) => "refused:" + error);
  const execute = await outcome(bridge.invoke("plugin:shell|execute", { program: "sh", args: ["-c", "true"] }));
  const setSize = await outcome(bridge.invoke("plugin:window|set_size", { label: "main", value: { width: 10, height: 10 } }));
  const unknown = await outcome(bridge.invoke("Ping", {}));
  // The probe program emits "probe-event" from a worker thread over and over until someone listens.
  const event = await new Promise((resolve) => {
    const unlisten = bridge.listen("probe-event", (message) => {
      unlisten.then((stop) => stop()).then(() => resolve(message.event + "=" + JSON.stringify(message.payload)));
    });
  });
  // Links that open in a new window go to the system's handler (web addresses only).
  document.getElementById("local").click();
  document.getElementById("guide").click();
  // A frame of another origin inside the page (sandboxed: its origin is opaque, though it is served
  // from ours) tries to call the shell and reports what came back.
  const frame = await new Promise((resolve) => {
    window.addEventListener("message", (message) => {
      if (typeof message.data === "string" && message.data.startsWith("frame:")) resolve(message.data.slice(6));
    });
    const foreign = document.createElement("iframe");
    foreign.sandbox = "allow-scripts";
    foreign.src = "frame.html";
    document.body.appendChild(foreign);
  });
  await bridge.setTitle(
    ["probe", "reply=" + shown, "execute=" + execute, "set_size=" + setSize, "Ping=" + unknown, "frame=" + frame, "event=" + event, "inline=" + (window.inlineScriptRan ? "ran" : "blocked")].join(" | "),
  );
})();
