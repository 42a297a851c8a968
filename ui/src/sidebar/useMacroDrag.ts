// Moving a macro into a folder, or out of every folder, by dragging its row onto a folder header or
// the no-folder area. A press becomes a drag only once the pointer has gone 4 px or more from the
// press point in either direction, so a press that barely moves stays a click. While dragging, the
// element under the pointer is looked up at most once per animation frame, and the target under
// the release point decides the move. The macro saved is the sidebar's listed copy, not the
// editor's; when it is the macro open in the editor, the editor's copy takes the new folder.
import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";

import { passedDragThreshold } from "../lib/drag";
import { saveScript } from "../repository";
import type { Script } from "../types";
import { refileOpenMacro } from "./operations";

/** Where a drop would go: a folder by name, or out of every folder. */
export type DropTarget = { folder: string } | { folder: null };

interface Candidate {
  script: Script;
  pointerId: number;
  startX: number;
  startY: number;
  passed: boolean;
  x: number;
  y: number;
}

/** The drop target at a point of the page: a named folder header, the no-folder area, or none. */
export function dropTargetAt(x: number, y: number): DropTarget | null {
  const element = document.elementFromPoint(x, y);
  const header = element?.closest("[data-folder-header]");
  const name = header?.getAttribute("data-folder-name");
  if (header && name != null) return { folder: name };
  if (element?.closest("[data-no-folder-area]")) return { folder: null };
  return null;
}

const folderText = (folder: string | null | undefined) => (folder ? folder : "no folder");

/** Saves the macro into the target; a target equal to its folder (compared exactly) saves nothing. */
export async function moveMacro(script: Script, target: DropTarget): Promise<void> {
  const current = Object.prototype.hasOwnProperty.call(script, "folder") ? script.folder : undefined;
  // A folder that is null or the empty text still differs from having none: the move cleans it up.
  if (target.folder === null ? current === undefined : current === target.folder) return;
  console.log(`Moving ${script.name} from ${folderText(current)} to ${folderText(target.folder)}`);
  // No folder is an undefined member, which the core's JSON leaves out and the local library's
  // merge lets win over the stored folder (a deleted member would let the stored one survive).
  const moved: Script = { ...script, folder: target.folder ?? undefined };
  try {
    await saveScript(moved);
    refileOpenMacro((open) => open.id === script.id, target.folder ?? undefined);
  } catch (error) {
    console.error("Failed to save script after drag", error);
  }
}

export interface MacroDrag {
  /** The id of the macro being dragged past the threshold. */
  draggingId: string | null;
  /** The target under the pointer while dragging. */
  over: DropTarget | null;
  onPointerDown: (event: ReactPointerEvent, script: Script) => void;
  /** True once for the click that ends a drag, which must not open the macro. */
  takeDragClick: () => boolean;
}

export function useMacroDrag(): MacroDrag {
  const [draggingId, setDraggingId] = useState<string | null>(null);
  const [over, setOver] = useState<DropTarget | null>(null);
  const candidate = useRef<Candidate | null>(null);
  const frame = useRef<number | null>(null);
  const dragClick = useRef(false);

  const dropStep = () => {
    if (frame.current !== null) cancelAnimationFrame(frame.current);
    frame.current = null;
  };

  const onPointerDown = useCallback((event: ReactPointerEvent, script: Script) => {
    if (event.button !== 0) return;
    // A press on an entry of the row's menu reaches the row too, through the menu's portal.
    if (!event.currentTarget.contains(event.target as Node)) return;
    if ((event.target as Element).closest("[data-no-drag]")) return;
    dropStep();
    dragClick.current = false;
    candidate.current = {
      script,
      pointerId: event.pointerId,
      startX: event.clientX,
      startY: event.clientY,
      passed: false,
      x: event.clientX,
      y: event.clientY,
    };
  }, []);

  useEffect(() => {
    const onMove = (event: PointerEvent) => {
      const drag = candidate.current;
      if (!drag || event.pointerId !== drag.pointerId) return;
      if (!drag.passed) {
        if (!passedDragThreshold(drag.startX, drag.startY, event.clientX, event.clientY)) return;
        drag.passed = true;
        setDraggingId(drag.script.id);
      }
      event.preventDefault();
      drag.x = event.clientX;
      drag.y = event.clientY;
      if (frame.current !== null) return;
      frame.current = requestAnimationFrame(() => {
        frame.current = null;
        const current = candidate.current;
        if (current) setOver(dropTargetAt(current.x, current.y));
      });
    };
    const end = () => {
      dropStep();
      candidate.current = null;
      setDraggingId(null);
      setOver(null);
    };
    const onUp = (event: PointerEvent) => {
      const drag = candidate.current;
      if (!drag || event.pointerId !== drag.pointerId) return;
      if (drag.passed) {
        dragClick.current = true;
        const target = dropTargetAt(event.clientX, event.clientY);
        if (target) void moveMacro(drag.script, target);
      }
      end();
    };
    const onCancel = (event: PointerEvent) => {
      if (candidate.current && event.pointerId === candidate.current.pointerId) end();
    };
    document.addEventListener("pointermove", onMove);
    document.addEventListener("pointerup", onUp);
    document.addEventListener("pointercancel", onCancel);
    return () => {
      document.removeEventListener("pointermove", onMove);
      document.removeEventListener("pointerup", onUp);
      document.removeEventListener("pointercancel", onCancel);
      dropStep();
    };
  }, []);

  const takeDragClick = useCallback(() => {
    const taken = dragClick.current;
    dragClick.current = false;
    return taken;
  }, []);

  return { draggingId, over, onPointerDown, takeDragClick };
}
