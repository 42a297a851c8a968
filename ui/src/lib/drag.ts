// The mechanics both pointer drags share (the editor's rows, the sidebar's macros): from a press,
// follow that one pointer only; let the press become a drag only once the pointer has gone the
// threshold from the press point in either direction, so a press that barely moves stays a click;
// keep the latest position and look at it at most once per animation frame, however fast the
// pointer events come; end at the release or cancel of that pointer. What a step and the end do
// is each drag's own.
//
// The listeners sit on the window in the capture phase, ahead of every element's own handlers, so
// nothing inside the page can keep a move or the release from the drag. They exist only from the
// press to the end.

export const DRAG_THRESHOLD_PX = 4;

export function passedDragThreshold(startX: number, startY: number, x: number, y: number): boolean {
  return Math.abs(x - startX) >= DRAG_THRESHOLD_PX || Math.abs(y - startY) >= DRAG_THRESHOLD_PX;
}

export interface PointerDragHandlers {
  /** The pointer has just passed the threshold: the press is a drag from here on. */
  onStart?: (event: PointerEvent) => void;
  /** Every move of the drag, the one that started it included, before its step is scheduled. */
  onMove?: (event: PointerEvent) => void;
  /** At most once per animation frame after a move of the drag, with the latest position. */
  onStep: (x: number, y: number) => void;
  /**
   * The pointer was released ("pointerup") or cancelled ("pointercancel"); the listeners are gone
   * and a pending step is dropped by then. `dragged` tells whether the threshold was passed.
   */
  onEnd?: (event: PointerEvent, dragged: boolean) => void;
}

export interface PointerDrag {
  /** Removes the listeners and drops a pending step without calling `onEnd`. */
  stop: () => void;
}

/** The press a drag starts from: its pointer and where it was pressed. */
export interface PointerPress {
  pointerId: number;
  clientX: number;
  clientY: number;
}

const LISTENED = ["pointermove", "pointerup", "pointercancel"] as const;

/** Follows the pointer of `press` until it is released or cancelled, or until `stop`. */
export function startPointerDrag(press: PointerPress, handlers: PointerDragHandlers): PointerDrag {
  const { pointerId, clientX: startX, clientY: startY } = press;
  let dragged = false;
  let x = startX;
  let y = startY;
  let frame: number | null = null;

  const step = () => {
    frame = null;
    handlers.onStep(x, y);
  };

  const onMove = (event: PointerEvent) => {
    if (!dragged) {
      if (!passedDragThreshold(startX, startY, event.clientX, event.clientY)) return;
      dragged = true;
      handlers.onStart?.(event);
    }
    handlers.onMove?.(event);
    x = event.clientX;
    y = event.clientY;
    if (frame === null) frame = requestAnimationFrame(step);
  };

  const listener = (event: PointerEvent) => {
    if (event.pointerId !== pointerId) return;
    if (event.type === "pointermove") return onMove(event);
    stop();
    handlers.onEnd?.(event, dragged);
  };

  const stop = () => {
    for (const type of LISTENED) window.removeEventListener(type, listener, true);
    if (frame !== null) cancelAnimationFrame(frame);
    frame = null;
  };

  for (const type of LISTENED) window.addEventListener(type, listener, true);
  return { stop };
}
