// A click-to-record field for one global hotkey. While it records, every key press in the window
// is taken in the capture phase, before the page's own shortcuts (the sidebar's Ctrl+B) see it,
// and its default is suppressed so that Tab, for example, is recorded instead of moving the focus.
// A key the core cannot watch is refused at once with a toast that says why, and the hotkey before
// stays; so is a hotkey its caller refuses (the keys of the other global hotkey).
import { useEffect, useState } from "react";

import { toast } from "../components/ui/toaster";
import { recordedKeyName, type KeyPress } from "../lib/hotkeyKeys";
import { cn } from "../lib/utils";

// AltGr comes as a key of its own after the Control that Windows sends with it.
const MODIFIER_KEYS = new Set(["Control", "Shift", "Alt", "Meta", "AltGraph"]);

export type RecordedHotkey = string | null | "cancel" | { refused: string };

/**
 * The hotkey text for one key press: "cancel" for Escape, "" for Backspace (the hotkey is cleared),
 * null for a modifier alone (recording goes on), otherwise the modifiers in fixed order and the
 * key's name joined with "+"; or why the key cannot be part of a hotkey.
 */
export function hotkeyFromKey(event: KeyPress & Pick<KeyboardEvent, "ctrlKey" | "shiftKey" | "altKey" | "metaKey">): RecordedHotkey {
  if (event.key === "Escape") return "cancel";
  if (event.key === "Backspace") return "";
  if (MODIFIER_KEYS.has(event.key)) return null;
  // The key's name, not its place (event.code): Shift with 1 is recorded as the character it types.
  const recorded = recordedKeyName(event, "name");
  if ("refused" in recorded) return recorded;
  const parts: string[] = [];
  if (event.ctrlKey) parts.push("Ctrl");
  if (event.shiftKey) parts.push("Shift");
  if (event.altKey) parts.push("Alt");
  if (event.metaKey) parts.push("Meta");
  parts.push(recorded.name);
  return parts.join("+");
}

export interface HotkeyInputProps {
  value: string;
  onChange: (hotkey: string) => void;
  /** Why a recorded hotkey cannot be used here, or null when it can; "" (None) is never asked. */
  refusal?: (hotkey: string) => string | null;
  className?: string;
}

export function HotkeyInput({ value, onChange, refusal, className }: HotkeyInputProps) {
  const [recording, setRecording] = useState(false);

  useEffect(() => {
    if (!recording) return;
    const onKeyDown = (event: KeyboardEvent) => {
      event.preventDefault();
      event.stopPropagation();
      const hotkey = hotkeyFromKey(event);
      if (hotkey === null) return;
      setRecording(false);
      if (hotkey === "cancel") return;
      if (typeof hotkey === "object") {
        // The hotkey before stays.
        toast.error(`The key "${event.key}" cannot be used in a hotkey`, { id: "hotkey-key-refused", description: hotkey.refused });
        return;
      }
      const reason = hotkey === "" ? null : (refusal?.(hotkey) ?? null);
      if (reason !== null) {
        toast.error(`The hotkey "${hotkey}" cannot be used here`, { id: "hotkey-key-refused", description: `${reason} The hotkey before stays.` });
        return;
      }
      onChange(hotkey);
    };
    window.addEventListener("keydown", onKeyDown, { capture: true });
    return () => window.removeEventListener("keydown", onKeyDown, { capture: true });
  }, [recording, onChange, refusal]);

  return (
    <div
      tabIndex={0}
      role="button"
      data-recording={recording}
      onClick={() => setRecording(true)}
      onBlur={() => setRecording(false)}
      className={cn(
        "relative flex h-9 w-64 cursor-pointer items-center border border-input bg-transparent px-3 text-sm outline-none",
        recording && "border-primary ring-2 ring-primary",
        className,
      )}
    >
      <input
        readOnly
        tabIndex={-1}
        value={recording ? "Recording..." : value || "None"}
        className={cn("pointer-events-none w-full min-w-0 bg-transparent outline-none", !recording && !value && "text-muted-foreground italic")}
      />
      {recording && <span className="ml-2 shrink-0 animate-pulse text-[10px] tracking-wide whitespace-nowrap text-muted-foreground uppercase">Esc to cancel</span>}
    </div>
  );
}
