// The rule both pointer drags share (the editor's rows, the sidebar's macros): a press becomes a
// drag only once the pointer has gone this far from the press point in either direction, so a
// press that barely moves stays a click.
export const DRAG_THRESHOLD_PX = 4;

export function passedDragThreshold(startX: number, startY: number, x: number, y: number): boolean {
  return Math.abs(x - startX) >= DRAG_THRESHOLD_PX || Math.abs(y - startY) >= DRAG_THRESHOLD_PX;
}
