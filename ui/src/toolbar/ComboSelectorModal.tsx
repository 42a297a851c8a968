// The trigger selector: a full-height sheet in which the user composes a trigger from toggle buttons
// or records it by holding keys and mouse buttons (`useKeyRecording`). It works on its own
// selection and hands the toolbar the formatted text only on "Confirm". It offers only keys the
// core watches: no Scroll Lock and no Pause, which its hook never reports. A key refused while
// recording is explained inside the sheet, under the selection, where no toast would cover the
// sheet's buttons; so is the refusal of the text confirmed last, when the sheet opens.
import { Check, Circle, Square, X } from "lucide-react";
import { useCallback, useRef, useState } from "react";

import { Button } from "../components/ui/button";
import { Sheet, SheetContent, SheetDescription, SheetFooter, SheetHeader, SheetTitle } from "../components/ui/sheet";
import { cn } from "../lib/utils";
import { formatCombo, normalizeKey, parseValue } from "./combo";
import "./toolbar.css";
import { useKeyRecording, type RefusedKey } from "./useKeyRecording";

interface Section {
  title: string;
  perRow: number;
  keys: [caption: string, token: string][];
}

const letters = [..."abcdefghijklmnopqrstuvwxyz"].map((t): [string, string] => [t.toUpperCase(), t]);
const digits = [..."0123456789"].map((t): [string, string] => [t, t]);
const functionKeys = Array.from({ length: 12 }, (_, i): [string, string] => [`F${i + 1}`, `f${i + 1}`]);

export const SECTIONS: readonly Section[] = [
  { title: "Alphabet", perRow: 8, keys: letters },
  { title: "Numbers", perRow: 8, keys: digits },
  {
    title: "Modifiers",
    perRow: 4,
    keys: [
      ["Ctrl", "ctrl"],
      ["Shift", "shift"],
      ["Alt", "alt"],
      ["Meta", "meta"],
    ],
  },
  {
    title: "Navigation",
    perRow: 8,
    keys: [
      ["Space", "space"],
      ["Enter", "enter"],
      ["Tab", "tab"],
      ["Esc", "esc"],
      ["Backspace", "backspace"],
      ["Delete", "delete"],
      ["Home", "home"],
      ["End", "end"],
      ["Page Up", "pageup"],
      ["Page Down", "pagedown"],
      ["↑", "up"],
      ["↓", "down"],
      ["←", "arrowleft"],
      ["→", "arrowright"],
    ],
  },
  { title: "Function Keys", perRow: 8, keys: functionKeys },
  {
    title: "Special Keys",
    perRow: 8,
    keys: [
      ["Insert", "insert"],
      ["Print Screen", "printscreen"],
      ["Num Lock", "numlock"],
    ],
  },
  {
    title: "Mouse Buttons",
    perRow: 3,
    keys: [
      ["Left Click", "lmb"],
      ["Right Click", "rmb"],
      ["Middle Click", "mmb"],
    ],
  },
];

// The grid classes by buttons per row, spelled out so the stylesheet build finds them.
const GRID: Record<number, string> = { 3: "grid-cols-3", 4: "grid-cols-4", 8: "grid-cols-8" };

export interface ComboSelectorModalProps {
  open: boolean;
  setOpen: (open: boolean) => void;
  /** The effective trigger, read into the selection each time the sheet opens. */
  value: string;
  /** Why the text confirmed last was refused, shown under the selection when the sheet opens. */
  refusal?: string | null;
  onConfirm: (text: string) => void;
}

export function ComboSelectorModal({ open, setOpen, value, refusal = null, onConfirm }: ComboSelectorModalProps) {
  const [selection, setSelection] = useState<Set<string>>(() => parseValue(value));
  // The reason shown under the selection: a key refused while recording, or the last refusal.
  const [refused, setRefused] = useState<string | null>(() => (open ? refusal : null));
  const refuseKey = useCallback(({ key, reason }: RefusedKey) => setRefused(`The key "${key}" cannot be used in a hotkey. ${reason}`), []);
  const sheet = useRef<HTMLDivElement>(null);
  const { recording, toggle } = useKeyRecording(open, selection, setSelection, refuseKey, sheet);

  // Each opening starts from the value passed in.
  const [wasOpen, setWasOpen] = useState(open);
  if (wasOpen !== open) {
    setWasOpen(open);
    if (open) {
      setSelection(parseValue(value));
      setRefused(refusal);
    }
  }

  // A new choice puts the last refusal's reason away.
  const choose = (next: Set<string> | ((current: Set<string>) => Set<string>)) => {
    setRefused(null);
    setSelection(next);
  };

  const toggleRecording = (click: { nativeEvent: Event }) => {
    if (!recording) setRefused(null);
    toggle(click);
  };

  const toggleToken = (token: string) => {
    choose((current) => {
      const next = new Set(current);
      const key = normalizeKey(token);
      if (next.has(key)) next.delete(key);
      else next.add(key);
      return next;
    });
  };

  const cancel = () => {
    setSelection(parseValue(value));
    setOpen(false);
  };

  const confirm = () => {
    onConfirm(formatCombo(selection));
    setOpen(false);
  };

  const shown = formatCombo(selection);
  return (
    <Sheet open={open} onOpenChange={setOpen}>
      <SheetContent ref={sheet} side="bottom" className="h-full max-h-none overflow-y-auto">
        <SheetHeader>
          <SheetTitle>Configure Macro Trigger</SheetTitle>
          <SheetDescription className="sr-only">Choose the keys and mouse buttons that start the macro.</SheetDescription>
        </SheetHeader>
        <div className="flex flex-col gap-2">
          <h3 className="combo-selector-h">Selected Combination</h3>
          <div className="flex items-center gap-2">
            <div
              role="status"
              aria-label="Selected Combination"
              className={cn(
                "flex h-10 flex-1 items-center border px-3 font-mono text-sm",
                recording && "combo-recording",
              )}
            >
              {recording ? "Recording... Press keys or click mouse" : shown === "" ? "None" : shown}
            </div>
            <Button variant="outline" onClick={() => choose(new Set())}>
              Clear
            </Button>
            <Button variant={recording ? "destructive" : "outline"} onClick={toggleRecording}>
              {recording ? <Square fill="currentColor" /> : <Circle fill="currentColor" />}
              {recording ? "Recording" : "Record Hotkey"}
            </Button>
          </div>
          {refused && (
            <p role="alert" className="text-sm text-destructive">
              {refused}
            </p>
          )}
        </div>
        {SECTIONS.map((section) => (
          <section key={section.title} className="flex flex-col gap-2">
            <h3 className="combo-selector-h">{section.title}</h3>
            <div className={cn("grid gap-1", GRID[section.perRow])}>
              {section.keys.map(([caption, token]) => (
                <Button
                  key={token}
                  size="sm"
                  variant={selection.has(token) ? "default" : "outline"}
                  aria-pressed={selection.has(token)}
                  className="font-mono text-xs"
                  onClick={() => toggleToken(token)}
                >
                  {caption}
                </Button>
              ))}
            </div>
          </section>
        ))}
        <SheetFooter className="flex-row justify-end">
          <Button variant="ghost" onClick={cancel}>
            <X />
            Cancel
          </Button>
          <Button variant="secondary" onClick={confirm}>
            <Check />
            Confirm
          </Button>
        </SheetFooter>
      </SheetContent>
    </Sheet>
  );
}
