// Moving a macro into a folder, or out of every folder, by dragging its row onto a folder header or
// the no-folder area. The press is followed with `startPointerDrag` (the 4 px threshold below which
// a press stays a click, one step per animation frame): while dragging, each step looks up the
// target under the pointer for the highlight, and the target under the release point decides the
// move. The macro saved is the sidebar's listed copy, not the editor's; when it is the macro open
// in the editor, the editor's copy takes the new folder.
import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";

import { startPointerDrag, type PointerDrag } from "../lib/drag";
import { saveScript } from "../repository";
import type { Script } from "../types";
import { refileOpenMacro } from "./operations";

/** Where a drop would go: a folder by name, or out of every folder. */
export type DropTarget = { folder: string } | { folder: null };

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
  const candidate = useRef<PointerDrag | null>(null);
  const dragClick = useRef(false);

  const onPointerDown = useCallback((event: ReactPointerEvent, script: Script) => {
    if (event.button !== 0) return;
    // A press on an entry of the row's menu reaches the row too, through the menu's portal.
    if (!event.currentTarget.contains(event.target as Node)) return;
    if ((event.target as Element).closest("[data-no-drag]")) return;
    // A candidate whose release never came (the pointer let go outside the window) gives way,
    // its pending step dropped.
    candidate.current?.stop();
    dragClick.current = false;
    candidate.current = startPointerDrag(event, {
      onStart: () => setDraggingId(script.id),
      // Past the threshold the browser's default (text selection, scrolling) is kept out.
      onMove: (move) => move.preventDefault(),
      onStep: (x, y) => setOver(dropTargetAt(x, y)),
      onEnd: (end, dragged) => {
        if (end.type === "pointerup" && dragged) {
          dragClick.current = true;
          const target = dropTargetAt(end.clientX, end.clientY);
          if (target) void moveMacro(script, target);
        }
        candidate.current = null;
        setDraggingId(null);
        setOver(null);
      },
    });
  }, []);

  // The sidebar going away in the middle of a drag drops it.
  useEffect(() => () => candidate.current?.stop(), []);

  const takeDragClick = useCallback(() => {
    const taken = dragClick.current;
    dragClick.current = false;
    return taken;
  }, []);

  return { draggingId, over, onPointerDown, takeDragClick };
}
