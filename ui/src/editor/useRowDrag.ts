// Reordering rows by dragging with the pointer. A press on a row (outside its buttons) captures the
// pointer and follows it (`startPointerDrag`: the 4 px threshold, one step per animation frame).
// The row under the pointer is found from the element at that point, never by measuring rows, and
// the dragged action moves there at once: the list already has its final order when the button is
// released.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";

import { startPointerDrag, type PointerDrag } from "../lib/drag";

export interface RowDrag {
  dragged: number | null;
  hovered: number | null;
  onPointerDown: (event: ReactPointerEvent) => void;
}

/** The position of the action row at a point of the page, or null off the rows. */
function rowIndexAt(x: number, y: number): number | null {
  const row = document.elementFromPoint(x, y)?.closest<HTMLElement>("[data-action-row]");
  const index = Number(row?.dataset.index);
  return row && Number.isInteger(index) ? index : null;
}

/**
 * `move(from, to)` takes the action at `from` out and inserts it at `to`; `enabled` false (a row is
 * being edited) lets no drag start.
 */
export function useRowDrag(enabled: boolean, move: (from: number, to: number) => void): RowDrag {
  const [dragged, setDragged] = useState<number | null>(null);
  const [hovered, setHovered] = useState<number | null>(null);
  const session = useRef<PointerDrag | null>(null);
  // Read by the press and the drag's steps, which outlive the render that started them; set at
  // the commit, before any later pointer event.
  const latest = useRef({ enabled, move });
  useLayoutEffect(() => {
    latest.current = { enabled, move };
  }, [enabled, move]);

  const end = useCallback(() => {
    session.current?.stop();
    session.current = null;
    setDragged(null);
    setHovered(null);
  }, []);

  // A view closed in the middle of a drag ends it the same way.
  useEffect(() => end, [end]);

  const onPointerDown = useCallback(
    (event: ReactPointerEvent) => {
      if (!latest.current.enabled || event.button !== 0 || session.current) return;
      const target = event.target as Element;
      if (target.closest("[data-no-drag]")) return;
      const row = target.closest<HTMLElement>("[data-action-row]");
      if (!row) return;
      let index = Number(row.dataset.index);
      if (!Number.isInteger(index)) return;
      event.preventDefault();
      row.setPointerCapture?.(event.pointerId);

      session.current = startPointerDrag(event, {
        onStep: (x, y) => {
          const to = rowIndexAt(x, y);
          if (to === null) return;
          setHovered(to);
          if (to === index) return;
          latest.current.move(index, to);
          index = to;
          setDragged(to);
        },
        onEnd: end,
      });
      setDragged(index);
      setHovered(index);
    },
    [end],
  );

  return { dragged, hovered, onPointerDown };
}
