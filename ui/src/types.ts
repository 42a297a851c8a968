// The UI's macro record, as the core stores it and the page keeps it in the store. Every action
// carries `_id`, its identity in the editor (row keys, drag, duplicate), stored with it.

export type MouseButton = "Left" | "Right" | "Middle";
export type ScrollDirection = "Up" | "Down" | "Left" | "Right";
export type TriggerMode = "hold_loop" | "one_shot" | "trigger_run";

export interface MovePayload {
  x: number;
  y: number;
  duration: number;
}

// The thirteen action kinds and their payloads, as the core reads them.
export type Action =
  | { _id: string; type: "Delay"; data: number }
  | { _id: string; type: "KeyDown" | "KeyUp" | "KeyPress"; data: string }
  | { _id: string; type: "MouseMoveRelative" | "MouseMoveAbsolute"; data: MovePayload }
  | { _id: string; type: "MouseClick" | "MouseDoubleClick" | "MouseHold" | "MouseRelease"; data: MouseButton }
  | { _id: string; type: "MouseScroll"; data: ScrollDirection }
  | { _id: string; type: "Comment"; data: string }
  | { _id: string; type: "SkipPoint"; data?: null };

export type ActionType = Action["type"];

export interface Script {
  id: string;
  name: string;
  description?: string;
  actions: Action[];
  loop_count: number;
  trigger_mode: TriggerMode;
  trigger_hotkey?: string | null;
  folder?: string | null;
  meta?: unknown;
}

export type View = "playground" | "settings" | "help";
