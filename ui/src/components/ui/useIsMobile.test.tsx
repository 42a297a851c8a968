import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { useIsMobile } from "./useIsMobile";

// happy-dom's own viewport change, which also re-evaluates media queries and fires their change.
const resize = (width: number) =>
  (window as unknown as { happyDOM: { setViewport(size: { width: number; height: number }): void } }).happyDOM.setViewport({
    width,
    height: 768,
  });

afterEach(() => resize(1024));

describe("useIsMobile", () => {
  it.each([
    [767, true],
    [768, false],
    [1280, false],
  ])("a %i px window is narrow: %s", (width, narrow) => {
    resize(width);
    const { result } = renderHook(() => useIsMobile());
    expect(result.current).toBe(narrow);
  });

  it("measures again when the media condition changes its result", () => {
    resize(1024);
    const { result } = renderHook(() => useIsMobile());
    expect(result.current).toBe(false);
    act(() => resize(500));
    expect(result.current).toBe(true);
  });
});
