import { renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { installFakeBridge, removeFakeBridge, settle } from "../test/fakeBridge";
import { useNativeEvent } from "./useNativeEvent";

afterEach(removeFakeBridge);

describe("useNativeEvent", () => {
  it("hands each payload to the latest handler, without subscribing again for a new one", async () => {
    const bridge = installFakeBridge();
    const first = vi.fn();
    const second = vi.fn();
    const { rerender } = renderHook(({ handler }) => useNativeEvent("toggle-active", handler), { initialProps: { handler: first } });
    await settle();
    bridge.emit("toggle-active", null);
    rerender({ handler: second });
    await settle();
    expect(bridge.unlistened).toEqual([]);
    bridge.emit("toggle-active", { n: 2 });
    bridge.emit("other-event", 3);
    expect(first.mock.calls).toEqual([[null]]);
    expect(second.mock.calls).toEqual([[{ n: 2 }]]);
  });

  it("subscribes again when the name or a dependency changes, and unsubscribes on unmount", async () => {
    const bridge = installFakeBridge();
    const handler = vi.fn();
    const { rerender, unmount } = renderHook(({ name, deps }) => useNativeEvent(name, handler, deps), {
      initialProps: { name: "a", deps: [1] as unknown[] },
    });
    await settle();
    for (const [name, deps] of [
      ["a", [1]], // a fresh list with the same element: no change
      ["a", [2]],
      ["a", [3]],
      ["b", [3]],
    ] as [string, unknown[]][]) {
      rerender({ name, deps });
      await settle();
    }
    unmount();
    await settle();
    expect(bridge.unlistened).toEqual(["a", "a", "a", "b"]);
    bridge.emit("a", 1);
    bridge.emit("b", 1);
    expect(handler).not.toHaveBeenCalled();
  });

  it("ends a subscription that completes after the component has gone, and drops its events", async () => {
    const bridge = installFakeBridge(() => null, { holdListen: true });
    const handler = vi.fn();
    const { unmount } = renderHook(() => useNativeEvent("toggle-active", handler));
    unmount();
    expect(bridge.unlistened).toEqual([]);
    bridge.releaseListens();
    await settle();
    expect(bridge.unlistened).toEqual(["toggle-active"]);
    bridge.emit("toggle-active", null);
    expect(handler).not.toHaveBeenCalled();
  });

  it("writes one console error naming the event when the subscription fails", async () => {
    installFakeBridge((cmd) => {
      if (cmd === "plugin:event|listen") throw "plugin:event|listen is not allowed";
    });
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    renderHook(() => useNativeEvent("toggle-active", () => {}));
    await settle();
    expect(error).toHaveBeenCalledTimes(1);
    expect(String(error.mock.calls[0][0])).toContain("toggle-active");
  });
});
