import { renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { installFakeBridge, removeFakeBridge, settle } from "../test/fakeBridge";
import { useNativeEvent } from "./useNativeEvent";

afterEach(removeFakeBridge);

describe("useNativeEvent", () => {
  it("hands each payload to the latest handler", async () => {
    const bridge = installFakeBridge();
    const first = vi.fn();
    const second = vi.fn();
    const { rerender } = renderHook(({ handler }) => useNativeEvent("toggle-active", handler), { initialProps: { handler: first } });
    await settle();
    bridge.emit("toggle-active", null);
    rerender({ handler: second });
    bridge.emit("toggle-active", { n: 2 });
    bridge.emit("other-event", 3);
    expect(first.mock.calls).toEqual([[null]]);
    expect(second.mock.calls).toEqual([[{ n: 2 }]]);
  });

  it("subscribes again when the name or a dependency changes, and unsubscribes on unmount", async () => {
    const bridge = installFakeBridge();
    const handler = vi.fn();
    const { rerender, unmount } = renderHook(({ name, dep }) => useNativeEvent(name, handler, [dep]), {
      initialProps: { name: "a", dep: 1 },
    });
    await settle();
    rerender({ name: "a", dep: 1 });
    rerender({ name: "a", dep: 2 });
    await settle();
    rerender({ name: "b", dep: 2 });
    await settle();
    unmount();
    await settle();
    expect(bridge.unlistened).toEqual(["a", "a", "b"]);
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
