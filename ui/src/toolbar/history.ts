// The toolbar's undo and redo of the open macro's action list.
//
// Snapshots are kept as JSON text. The list is compared by its JSON text anyway, so the text made
// for the comparison doubles as the snapshot: one serialisation per change and no deep copy, which
// keeps a palette click cheap on a list of thousands of actions. A text can never alias the store's
// objects, and parsing it back gives the deep copy that undo puts in place.
import type { Action } from "../types";

export const MAX_UNDO = 100;

export class UndoHistory {
  private undoStack: string[] = [];
  private redoStack: string[] = [];
  private lastSeen: string;

  constructor(actions: readonly Action[]) {
    this.lastSeen = JSON.stringify(actions);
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
    this.lastSeen = JSON.stringify(actions);
  }

  /** Records the list after a change; a list equal to the last one seen is no step. */
  observe(actions: readonly Action[]): void {
    const text = JSON.stringify(actions);
    if (text === this.lastSeen) return;
    this.undoStack.push(this.lastSeen);
    if (this.undoStack.length > MAX_UNDO) this.undoStack.splice(0, this.undoStack.length - MAX_UNDO);
    this.redoStack = [];
    this.lastSeen = text;
  }

  /** The list to put in place of `current`, or undefined when there is nothing to undo. */
  undo(current: readonly Action[]): Action[] | undefined {
    return this.step(this.undoStack, this.redoStack, current);
  }

  /** The list to put in place of `current`, or undefined when there is nothing to redo. */
  redo(current: readonly Action[]): Action[] | undefined {
    return this.step(this.redoStack, this.undoStack, current);
  }

  private step(from: string[], to: string[], current: readonly Action[]): Action[] | undefined {
    const snapshot = from.pop();
    if (snapshot === undefined) return undefined;
    to.push(JSON.stringify(current));
    // The restored list is what the next observation sees, so putting it in place is no new step.
    this.lastSeen = snapshot;
    return JSON.parse(snapshot) as Action[];
  }
}
