// Which rows of a long list are in the DOM: those in the scroll area's view plus a margin on either
// side. Rows have one fixed height (2.5 rem), so the range follows from the scroll position by
// arithmetic alone. A macro of thousands of actions would otherwise put every row with its icons
// and buttons in the document, and each change would lay them all out again.
import { useCallback, useLayoutEffect, useState, type RefObject, type UIEvent } from "react";

export const ROW_REM = 2.5;
export const OVERSCAN_ROWS = 10;

export interface RowRange {
  start: number;
  end: number;
  rowHeight: number;
}

function rowHeightPx(): number {
  const rem = typeof document === "undefined" ? 16 : parseFloat(getComputedStyle(document.documentElement).fontSize);
  return (Number.isFinite(rem) && rem > 0 ? rem : 16) * ROW_REM;
}

export interface VisibleRows extends RowRange {
  /** The scroll area's own scroll handler. */
  onScroll: (event: UIEvent<HTMLElement>) => void;
}

/** The rows [start, end) to render out of `count`, for the scroll area in `scrollerRef`. */
export function useVisibleRows(scrollerRef: RefObject<HTMLElement | null>, count: number): VisibleRows {
  const [rowHeight] = useState(rowHeightPx);
  const [view, setView] = useState({ top: 0, height: 0 });

  const measure = useCallback((element: HTMLElement) => {
    // Before the first layout (and where nothing is laid out) the window's height stands in.
    const height = element.clientHeight || window.innerHeight;
    const top = element.scrollTop;
    setView((current) => (current.top === top && current.height === height ? current : { top, height }));
  }, []);
  const onScroll = useCallback((event: UIEvent<HTMLElement>) => measure(event.currentTarget), [measure]);

  // The scroll area is measured in a layout effect, before the browser paints, so the first frame
  // already holds the rows in view; again when the list gets its first row or loses its last, and
  // whenever the area changes size.
  const hasRows = count > 0;
  useLayoutEffect(() => {
    const element = scrollerRef.current;
    if (!element) return;
    measure(element);
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => measure(element));
    observer.observe(element);
    return () => observer.disconnect();
  }, [measure, scrollerRef, hasRows]);

  const height = view.height || (typeof window === "undefined" ? 0 : window.innerHeight);
  const first = Math.floor(view.top / rowHeight) - OVERSCAN_ROWS;
  const last = Math.ceil((view.top + height) / rowHeight) + OVERSCAN_ROWS;
  const start = Math.max(0, Math.min(first, count));
  const end = Math.max(start, Math.min(last, count));
  return { start, end, rowHeight, onScroll };
}
