// The inline editor of one row: the fields of its kind over the editing value, a deep copy of the
// action's data that only "Save" turns into stored data (through normalizeEditedData). Number
// fields keep the text typed, so an emptied field stays empty until it is saved as 0.
import type { FormEvent, ReactNode } from "react";

import { cn } from "../lib/utils";
import { UNREADABLE_NUMBER } from "./actions";

type Edit = Record<string, unknown>;

const numberField =
  "h-7 w-20 border border-input bg-transparent px-1.5 text-sm outline-none focus-visible:ring-1 focus-visible:ring-ring";
const textField = "h-7 w-56 border border-input bg-transparent px-1.5 text-sm outline-none focus-visible:ring-1 focus-visible:ring-ring";

function fieldText(value: unknown): string {
  return value === undefined || value === null || Number.isNaN(value) ? "" : String(value);
}

// A number field reports text that is not a number as the empty text, the same as an emptied
// field; only its validity tells them apart. Listened to on every input, not only on changes of
// the reported value: from an empty field to "+" that value stays the empty text.
function numberInput(onValue: (value: string | number) => void) {
  const read = (event: FormEvent<HTMLInputElement>) => {
    const field = event.currentTarget;
    onValue(field.validity.badInput ? UNREADABLE_NUMBER : field.value);
  };
  return { type: "number", step: "any", onChange: read, onInput: read } as const;
}

function Choice({ options, value, onChange }: { options: string[]; value: unknown; onChange: (value: string) => void }) {
  return (
    <div role="group" className="flex">
      {options.map((option) => (
        <button
          key={option}
          type="button"
          aria-pressed={value === option}
          onClick={() => onChange(option)}
          className={cn(
            "h-7 cursor-pointer border border-input px-2 text-xs",
            value === option ? "bg-primary text-primary-foreground" : "hover:bg-accent",
          )}
        >
          {option}
        </button>
      ))}
    </div>
  );
}

function Labelled({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="flex items-center gap-1 text-xs text-muted-foreground">
      {label}
      {children}
    </label>
  );
}

export function ActionEditor({ type, value, onChange }: { type: string; value: unknown; onChange: (value: unknown) => void }) {
  switch (type) {
    case "MouseMoveRelative":
    case "MouseMoveAbsolute": {
      const move: Edit = typeof value === "object" && value !== null ? (value as Edit) : {};
      const field = (name: "x" | "y" | "duration", label: string, shown: unknown) => (
        <Labelled label={label}>
          <input
            {...numberInput((typed) => onChange({ ...move, [name]: typed }))}
            aria-label={label}
            className={numberField}
            placeholder={name === "duration" ? "0" : undefined}
            value={fieldText(shown)}
          />
        </Labelled>
      );
      return (
        <div className="flex items-center gap-2">
          {field("x", "X", move.x)}
          {field("y", "Y", move.y)}
          {field("duration", "ms", move.duration ?? 0)}
        </div>
      );
    }
    case "Delay":
      return (
        <div className="flex items-center gap-1">
          <input {...numberInput(onChange)} aria-label="Delay" className={numberField} value={fieldText(value)} />
          <span className="text-xs text-muted-foreground">ms</span>
        </div>
      );
    case "MouseClick":
    case "MouseDoubleClick":
    case "MouseHold":
    case "MouseRelease":
      return <Choice options={["Left", "Right", "Middle"]} value={value} onChange={onChange} />;
    case "MouseScroll":
      return <Choice options={["Up", "Down"]} value={value} onChange={onChange} />;
    case "KeyDown":
    case "KeyUp":
    case "KeyPress":
      return (
        <input aria-label="Key" className={textField} value={fieldText(value)} onChange={(event) => onChange(event.target.value)} />
      );
    case "Comment":
      return (
        <input
          aria-label="Comment"
          className={cn(textField, "italic")}
          placeholder="Add a comment..."
          value={fieldText(value)}
          onChange={(event) => onChange(event.target.value)}
        />
      );
    default:
      return <span className="text-xs text-muted-foreground">No options</span>;
  }
}
