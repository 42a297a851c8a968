// The macro editor: the open macro's action list with its rows, the palette, the inline editor and
// drag reordering. Every change is one setActiveScript of a function of the previous macro, so
// changes in quick succession build on each other and the toolbar's history sees each of them.
//
// The inline editor follows its action by `_id`, not by row position: when the list changes under
// it (a row button, the palette, a drag, Undo) it stays on its action wherever that moved, and it
// closes when the action leaves the list (Clear, Undo, another macro loaded). A "Save" therefore
// always lands in the action that was opened.
import { Info } from "lucide-react";
import { useCallback, useLayoutEffect, useMemo, useRef, useState } from "react";

import { useActiveScriptWithSetter } from "../store";
import type { Action, ActionType, Script } from "../types";
import { ActionRow, type RowCallbacks } from "./ActionRow";
import { makeAction } from "./actions";
import {
  appendAction,
  duplicateActionAt,
  moveActionDown,
  moveActionTo,
  moveActionUp,
  removeActionAt,
  saveEditedAction,
} from "./listEdits";
import { Palette } from "./palette";
import { useRowDrag } from "./useRowDrag";
import { useVisibleRows } from "./useVisibleRows";

interface Editing {
  scriptId: string;
  actionId: string;
  value: unknown;
}

function withActions(script: Script, actions: Action[]): Script {
  return { ...script, actions };
}

function EmptyState() {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-3 text-center">
      <div className="disc flex size-14 items-center justify-center bg-muted text-muted-foreground">
        <Info className="size-6" />
      </div>
      <p className="font-medium">No actions yet</p>
      <p className="text-sm text-muted-foreground">Add actions from the sidebar to start automating your tasks!</p>
    </div>
  );
}

export function PlaygroundMain() {
  const { activeScript, setActiveScript } = useActiveScriptWithSetter();
  const actions = activeScript.actions;
  const [editing, setEditing] = useState<Editing | null>(null);
  const editIndex =
    editing && editing.scriptId === activeScript.id ? actions.findIndex((action) => action._id === editing.actionId) : -1;
  // The edited action has left the list: the editor closes before this render is committed, so it
  // cannot come back with the action (an Undo, the macro loaded again).
  if (editing && editIndex < 0) setEditing(null);

  // Read by the rows' buttons, whose callbacks stay the same from render to render so that the
  // memoised rows do not render again; set at the commit, before any later click.
  const latest = useRef({ editing, scriptId: activeScript.id });
  useLayoutEffect(() => {
    latest.current = { editing, scriptId: activeScript.id };
  }, [editing, activeScript.id]);

  const update = useCallback(
    (change: (actions: Action[]) => Action[] | undefined) =>
      setActiveScript((script) => {
        const next = change(script.actions);
        return next ? withActions(script, next) : script;
      }),
    [setActiveScript],
  );

  const callbacks = useMemo<RowCallbacks>(
    () => ({
      onMoveUp: (index) => update((list) => moveActionUp(list, index)),
      onMoveDown: (index) => update((list) => moveActionDown(list, index)),
      onDuplicate: (index) => update((list) => duplicateActionAt(list, index)),
      onRemove: (index) => update((list) => removeActionAt(list, index)),
      onEdit: (action) => setEditing({ scriptId: latest.current.scriptId, actionId: action._id, value: structuredClone(action.data) }),
      onEditChange: (value) => setEditing((current) => current && { ...current, value }),
      onSave: () => {
        const current = latest.current.editing;
        if (!current) return;
        setActiveScript((script) => {
          if (script.id !== current.scriptId) return script;
          const next = saveEditedAction(script.actions, current.actionId, current.value);
          return next ? withActions(script, next) : script;
        });
        setEditing(null);
      },
      onCancel: () => setEditing(null),
    }),
    [update, setActiveScript],
  );

  const add = useCallback((type: ActionType) => update((list) => appendAction(list, makeAction(type))), [update]);
  const move = useCallback((from: number, to: number) => update((list) => moveActionTo(list, from, to)), [update]);
  const drag = useRowDrag(editIndex < 0, move);
  const scrollerRef = useRef<HTMLDivElement>(null);
  const { start, end, rowHeight, onScroll } = useVisibleRows(scrollerRef, actions.length);

  return (
    <div className="flex min-h-0 flex-1">
      <div ref={scrollerRef} onScroll={onScroll} className="min-h-0 min-w-0 flex-1 overflow-y-auto p-4 [overflow-anchor:none]">
        {actions.length === 0 ? (
          <EmptyState />
        ) : (
          <div role="list" aria-label="Actions of the macro" className="border bg-card" onPointerDown={drag.onPointerDown}>
            <div aria-hidden style={{ height: start * rowHeight }} />
            {actions.slice(start, end).map((action, offset) => {
              const index = start + offset;
              return (
                <ActionRow
                  key={action._id}
                  action={action}
                  index={index}
                  isLast={index === actions.length - 1}
                  editing={index === editIndex}
                  editValue={index === editIndex ? editing?.value : undefined}
                  draggable={editIndex < 0}
                  dragged={index === drag.dragged}
                  hovered={index === drag.hovered}
                  callbacks={callbacks}
                />
              );
            })}
            <div aria-hidden style={{ height: (actions.length - end) * rowHeight }} />
          </div>
        )}
      </div>
      <Palette onAdd={add} />
    </div>
  );
}
