// The one macro factory of the unit tests: a macro with every member the page needs, so a test names
// only what it is about.
import type { Script } from "../types";

/** A macro with the id, named "macro <id>", no actions, played while its trigger is held; `fields` win. */
export function makeMacro(id: string, fields: Partial<Script> = {}): Script {
  return { id, name: `macro ${id}`, actions: [], loop_count: 1, trigger_mode: "hold_loop", ...fields };
}
