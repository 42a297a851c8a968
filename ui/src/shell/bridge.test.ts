import { afterEach, describe, expect, it, vi } from "vitest";

import { installFakeBridge, removeFakeBridge } from "../test/fakeBridge";
import { createChannel, invoke, isInShell, listen, NOT_IN_SHELL, setWindowTitle } from "./bridge";

afterEach(removeFakeBridge);

describe("the shell module", () => {
  it("fails quietly outside the shell", async () => {
    expect(isInShell()).toBe(false);
    await expect(invoke("ping")).rejects.toBe(NOT_IN_SHELL);
    const unlisten = await listen("toggle-active", () => {});
    expect(() => unlisten()).not.toThrow();
    await expect(setWindowTitle("Keltrin v0.0.20")).resolves.toBeUndefined();
    expect(JSON.stringify({ onEvent: createChannel(() => {}) })).toBe('{"onEvent":null}');
  });

  it("passes calls, replies and refusals through the bridge unchanged", async () => {
    const bridge = installFakeBridge((cmd) => {
      if (cmd === "get_script") throw "Query returned no rows";
      return { cmd };
    });
    expect(isInShell()).toBe(true);
    await expect(invoke("plugin:updater|check", { a: 1 })).resolves.toEqual({ cmd: "plugin:updater|check" });
    await expect(invoke("get_script", { id: "x" })).rejects.toBe("Query returned no rows");
    await setWindowTitle("Keltrin v0.0.20");
    expect(bridge.calls).toEqual([
      { cmd: "plugin:updater|check", args: { a: 1 } },
      { cmd: "get_script", args: { id: "x" } },
      { cmd: "plugin:window|set_title", args: { label: "main", value: "Keltrin v0.0.20" } },
    ]);
  });

  it("ends a subscription once however often its unlisten is called", async () => {
    const bridge = installFakeBridge();
    const handler = vi.fn();
    const unlisten = await listen("toggle-active", handler);
    bridge.emit("toggle-active", null);
    unlisten();
    unlisten();
    await new Promise((resolve) => setTimeout(resolve, 0));
    bridge.emit("toggle-active", null);
    expect(handler).toHaveBeenCalledTimes(1);
    expect(bridge.unlistened).toEqual(["toggle-active"]);
  });
});
