// Reordering rows by dragging with the pointer. A press on a row (outside its buttons) captures the
// pointer; once it has moved 4 px in either direction, the latest position is looked at once per
// animation frame, however fast the pointer events come. The row under the pointer is found from
// the element at that point, never by measuring rows, and the dragged action moves there at once:
// the list already has its final order when the button is released.
import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";

import { passedDragThreshold } from "../lib/drag";

interface DragSession {
  index: number;
  pointerId: number;
  startX: number;
  startY: number;
  passed: boolean;
  x: number;
  y: number;
  frame: number | null;
  onMove: (event: PointerEvent) => void;
  onEnd: (event: PointerEvent) => void;
}

export interface RowDrag {
  dragged: number | null;
  hovered: number | null;
  onPointerDown: (event: ReactPointerEvent) => void;
}

/**
 * `move(from, to)` takes the action at `from` out and inserts it at `to`; `enabled` false (a row is
 * being edited) lets no drag start.
 */
export function useRowDrag(enabled: boolean, move: (from: number, to: number) => void): RowDrag {
  const [dragged, setDragged] = useState<number | null>(null);
  const [hovered, setHovered] = useState<number | null>(null);
  const session = useRef<DragSession | null>(null);
  const latest = useRef({ enabled, move });
  latest.current = { enabled, move };

  const end = useCallback(() => {
    const current = session.current;
    if (!current) return;
    session.current = null;
    window.removeEventListener("pointermove", current.onMove, true);
    window.removeEventListener("pointerup", current.onEnd, true);
    window.removeEventListener("pointercancel", current.onEnd, true);
    if (current.frame !== null) cancelAnimationFrame(current.frame);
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
      const index = Number(row.dataset.index);
      if (!Number.isInteger(index)) return;
      event.preventDefault();
      row.setPointerCapture?.(event.pointerId);

      const step = () => {
        const current = session.current;
        if (!current) return;
        current.frame = null;
        const over = document.elementFromPoint(current.x, current.y)?.closest<HTMLElement>("[data-action-row]");
        if (!over) return;
        const to = Number(over.dataset.index);
        if (!Number.isInteger(to)) return;
        setHovered(to);
        if (to === current.index) return;
        latest.current.move(current.index, to);
        current.index = to;
        setDragged(to);
      };

      const drag: DragSession = {
        index,
        pointerId: event.pointerId,
        startX: event.clientX,
        startY: event.clientY,
        passed: false,
        x: event.clientX,
        y: event.clientY,
        frame: null,
        onMove: (move) => {
          if (move.pointerId !== drag.pointerId) return;
          if (!drag.passed) {
            if (!passedDragThreshold(drag.startX, drag.startY, move.clientX, move.clientY)) return;
            drag.passed = true;
          }
          drag.x = move.clientX;
          drag.y = move.clientY;
          if (drag.frame === null) drag.frame = requestAnimationFrame(step);
        },
        onEnd: (up) => {
          if (up.pointerId === drag.pointerId) end();
        },
      };
      session.current = drag;
      window.addEventListener("pointermove", drag.onMove, true);
      window.addEventListener("pointerup", drag.onEnd, true);
      window.addEventListener("pointercancel", drag.onEnd, true);
      setDragged(index);
      setHovered(index);
    },
    [end],
  );

  return { dragged, hovered, onPointerDown };
}
