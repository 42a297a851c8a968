// One row of the action list. Rows are memoised: with stable callbacks a row renders again only
// when its own action, position, marks or editing state change, which keeps a palette click or a
// drag step on a long list to the rows that moved.
//
// An opened inline editor has the keyboard: its first field gets the focus (a choice's chosen
// option, Save for a kind without options) with its value selected, so that typing replaces it,
// Enter in a field saves and Escape cancels.
import { ArrowDown, ArrowUp, Check, Copy, Pencil, Trash2, X } from "lucide-react";
import { memo, useEffect, useRef, type KeyboardEvent } from "react";

import { cn } from "../lib/utils";
import type { Action } from "../types";
import { ActionDisplay } from "./ActionDisplay";
import { ActionEditor } from "./ActionEditor";
import { actionIcons } from "./palette";

export interface RowCallbacks {
  onMoveUp: (index: number) => void;
  onMoveDown: (index: number) => void;
  onDuplicate: (index: number) => void;
  onEdit: (action: Action) => void;
  onRemove: (index: number) => void;
  onEditChange: (value: unknown) => void;
  onSave: () => void;
  onCancel: () => void;
}

export interface ActionRowProps {
  action: Action;
  index: number;
  isLast: boolean;
  /** Whether this row is edited; `editValue` is the editing value then. */
  editing: boolean;
  editValue?: unknown;
  /** Whether rows can be dragged (no row is being edited). */
  draggable: boolean;
  dragged: boolean;
  hovered: boolean;
  callbacks: RowCallbacks;
}

const rowButton = "inline-flex size-7 cursor-pointer items-center justify-center hover:bg-accent disabled:pointer-events-none disabled:opacity-30 [&_svg]:size-3.5";

export const ActionRow = memo(function ActionRow({
  action,
  index,
  isLast,
  editing,
  editValue,
  draggable,
  dragged,
  hovered,
  callbacks,
}: ActionRowProps) {
  // A kind the page does not know has no icon, also one named like a member of every object.
  const Icon = Object.hasOwn(actionIcons, action.type) ? actionIcons[action.type] : undefined;
  const editorRef = useRef<HTMLDivElement>(null);
  const saveRef = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    const editor = editorRef.current;
    if (!editing || !editor) return;
    const first =
      editor.querySelector<HTMLElement>("[aria-pressed='true']") ?? editor.querySelector<HTMLElement>("input, button") ?? saveRef.current;
    // The row is in view when it is opened; one that comes back into view while open stays put.
    first?.focus({ preventScroll: true });
    if (first instanceof HTMLInputElement) first.select();
  }, [editing]);
  const onEditorKey = (event: KeyboardEvent) => {
    if (event.nativeEvent.isComposing) return;
    if (event.key === "Escape") {
      event.preventDefault();
      callbacks.onCancel();
    } else if (event.key === "Enter" && editorRef.current?.contains(event.target as Node)) {
      // On Save and Cancel themselves, Enter presses the button.
      event.preventDefault();
      callbacks.onSave();
    }
  };
  return (
    <div
      role="listitem"
      data-action-row=""
      data-index={index}
      className={cn(
        // Contained: a row's drawing stays inside its box, so the page draws a changed row on its own
        // instead of walking every row's icons again on each frame.
        "flex h-10 items-center gap-2 px-2 font-mono text-sm select-none hover:bg-accent/60 [contain:content]",
        !isLast && "border-b",
        draggable ? "cursor-grab" : "cursor-default",
        // Odd rows counted from 1; by position, since only part of the list is in the document.
        editing ? "bg-primary/10" : index % 2 === 0 && "bg-muted/40",
        dragged && "opacity-60",
        hovered && "ring-2 ring-primary/40 ring-inset",
      )}
      onKeyDown={editing ? onEditorKey : undefined}
    >
      <span className="w-10 shrink-0 text-right text-orange-400">{index + 1}</span>
      {Icon && <Icon className="size-4 shrink-0 text-muted-foreground" aria-hidden />}
      <div ref={editorRef} className="flex min-w-0 flex-1 items-center">
        {editing ? (
          <ActionEditor type={action.type} value={editValue} onChange={callbacks.onEditChange} />
        ) : (
          <ActionDisplay type={action.type} data={action.data} />
        )}
      </div>
      <div data-no-drag="" className="flex shrink-0 items-center">
        {editing ? (
          <>
            <button ref={saveRef} type="button" title="Save" aria-label="Save" className={cn(rowButton, "text-green-400")} onClick={callbacks.onSave}>
              <Check />
            </button>
            <button type="button" title="Cancel" aria-label="Cancel" className={cn(rowButton, "text-red-400")} onClick={callbacks.onCancel}>
              <X />
            </button>
          </>
        ) : (
          <>
            <button type="button" title="Move Up" aria-label="Move Up" className={rowButton} disabled={index === 0} onClick={() => callbacks.onMoveUp(index)}>
              <ArrowUp />
            </button>
            <button type="button" title="Move Down" aria-label="Move Down" className={rowButton} disabled={isLast} onClick={() => callbacks.onMoveDown(index)}>
              <ArrowDown />
            </button>
            <button type="button" title="Duplicate" aria-label="Duplicate" className={rowButton} onClick={() => callbacks.onDuplicate(index)}>
              <Copy />
            </button>
            <button type="button" title="Edit" aria-label="Edit" className={rowButton} onClick={() => callbacks.onEdit(action)}>
              <Pencil />
            </button>
            <button
              type="button"
              title="Remove"
              aria-label="Remove"
              className={cn(rowButton, "hover:bg-destructive/20 hover:text-destructive")}
              onClick={() => callbacks.onRemove(index)}
            >
              <Trash2 />
            </button>
          </>
        )}
      </div>
    </div>
  );
});
