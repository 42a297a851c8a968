// Runs in a frame of another origin inside the probe page (sandboxed, so its origin is opaque although
// it is served from ours): tries to reach the shell through the bridge, or else through the web
// view's message handler directly with a token of its own, and tells the page what came back.
(async () => {
  const report = (text) => parent.postMessage("frame:" + text, "*");
  const args = { label: "main", value: "set by a foreign frame" };
  try {
    const bridge = window.__SHELL_INTERNALS__;
    if (bridge) {
      await bridge.invoke("plugin:window|set_title", args);
      report("bridge ran");
      return;
    }
    const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.keltrin;
    if (!handler) {
      report("no handler");
      return;
    }
    const text = await handler.postMessage(
      JSON.stringify({ token: "0123456789abcdef0123456789abcdef", cmd: "plugin:window|set_title", args: args }),
    );
    const reply = JSON.parse(text);
    report(reply.ok ? "ran" : "refused:" + reply.value);
  } catch (error) {
    report("refused:" + error);
  }
})();
