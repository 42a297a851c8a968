// The toolbar's undo and redo of the open macro's action list.
//
// The store never changes an action list or an action in place: every edit builds a new list,
// sharing the actions it left alone. A list held by reference is therefore as good a snapshot as a
// deep copy, and costs nothing on a list of thousands of actions.
//
// Two lists are the same step when their JSON texts are equal, compared without writing the lists
// out (lib/jsonText): actions the two lists share are equal at once, so a palette click or a drag
// step looks at two actions at most instead of the whole macro.
import { sameJsonText } from "../lib/jsonText";
import type { Action } from "../types";

export const MAX_UNDO = 100;

/** Whether two action lists have the same JSON text. */
export function sameActionsText(a: readonly Action[], b: readonly Action[]): boolean {
  return sameJsonText(a, b);
}

export class UndoHistory {
  private undoStack: (readonly Action[])[] = [];
  private redoStack: (readonly Action[])[] = [];
  private lastSeen: readonly Action[];

  constructor(actions: readonly Action[]) {
    this.lastSeen = actions;
  }

  get undoDepth(): number {
    return this.undoStack.length;
  }

  get redoDepth(): number {
    return this.redoStack.length;
  }

  /** Starts afresh on `actions`: both stacks empty. */
  reset(actions: readonly Action[]): void {
    this.undoStack = [];
    this.redoStack = [];
    this.lastSeen = actions;
  }

  /** Records the list after a change; a list whose text equals the last one seen is no step. */
  observe(actions: readonly Action[]): void {
    if (sameActionsText(actions, this.lastSeen)) {
      this.lastSeen = actions;
      return;
    }
    this.undoStack.push(this.lastSeen);
    if (this.undoStack.length > MAX_UNDO) this.undoStack.splice(0, this.undoStack.length - MAX_UNDO);
    this.redoStack = [];
    this.lastSeen = actions;
  }

  /** The list to put in place of `current`, or undefined when there is nothing to undo. */
  undo(current: readonly Action[]): Action[] | undefined {
    return this.step(this.undoStack, this.redoStack, current);
  }

  /** The list to put in place of `current`, or undefined when there is nothing to redo. */
  redo(current: readonly Action[]): Action[] | undefined {
    return this.step(this.redoStack, this.undoStack, current);
  }

  private step(from: (readonly Action[])[], to: (readonly Action[])[], current: readonly Action[]): Action[] | undefined {
    const snapshot = from.pop();
    if (snapshot === undefined) return undefined;
    to.push(current);
    // The restored list is what the next observation sees, so putting it in place is no new step.
    this.lastSeen = snapshot;
    return snapshot as Action[];
  }
}
