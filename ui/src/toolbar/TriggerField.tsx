// The toolbar's trigger field: the open macro's effective trigger (its own, else the default one),
// the cross that drops its own trigger, and the selector a click opens. A text confirmed in the
// selector stays in the field, valid or not, until the effective trigger next changes; an invalid
// one (keys the core cannot watch, or the keys of the arm/disarm hotkey) changes nothing in the
// macro, marks the field while it is shown there (until a valid one is confirmed or the effective
// trigger changes), and a toast says why. The selector covers the window: opening it takes every
// toast away, as one would sit over its buttons with a close button the modal sheet leaves dead
// (the toast saying why a trigger will not fire sends the user there), and the selector shows the
// reason for the marked text itself.
import { X } from "lucide-react";
import { useState } from "react";

import { Button } from "../components/ui/button";
import { toast } from "../components/ui/toaster";
import { clashRefusal } from "../lib/hotkeyKeys";
import { cn } from "../lib/utils";
import { ComboSelectorModal } from "./ComboSelectorModal";
import { validateCombo } from "./combo";

export interface TriggerFieldProps {
  /** The macro's own trigger (`trigger_hotkey`), absent or null for none. */
  trigger: string | null | undefined;
  /** The default trigger, for a macro without its own. */
  comboHotkey: string;
  /** The arm/disarm hotkey, whose keys no trigger may name. */
  toggleHotkey: string;
  /** Sets the macro's own trigger; undefined lets the default trigger apply again. */
  setTrigger: (trigger: string | undefined) => void;
}

const REFUSED_TOAST = "trigger-refused";

export function TriggerField({ trigger, comboHotkey, toggleHotkey, setTrigger }: TriggerFieldProps) {
  // An empty own trigger is still the macro's: it is what the core is given.
  const effective = trigger != null ? trigger : comboHotkey;
  const ownTrigger = !!trigger;
  const [shown, setShown] = useState(effective);
  const [shownFor, setShownFor] = useState(effective);
  // Why the last confirmed text was refused, while the field shows and marks it.
  const [refusal, setRefusal] = useState<string | null>(null);
  if (shownFor !== effective) {
    setShownFor(effective);
    setShown(effective);
    setRefusal(null);
  }
  const invalid = refusal !== null;
  const [selectorOpen, setSelectorOpen] = useState(false);

  const confirm = (text: string) => {
    setShown(text);
    const check = validateCombo(text);
    const reason = check.valid ? clashRefusal(check.value, toggleHotkey, "The Active Hotkey") : check.reason;
    if (!check.valid || reason !== null) {
      const title = text === "" ? "No trigger chosen" : `The trigger "${text}" cannot be used`;
      setRefusal(`${title}. ${reason}`);
      toast.error(title, { id: REFUSED_TOAST, description: `${reason} The macro keeps its trigger.` });
      return;
    }
    setRefusal(null);
    setTrigger(check.value);
  };

  const openSelector = () => {
    toast.dismiss();
    setSelectorOpen(true);
  };

  return (
    <>
      <div className="flex items-center bg-accent">
        <input
          readOnly
          aria-label="Macro trigger"
          aria-invalid={invalid}
          title={`${ownTrigger ? "Custom" : "Default"} macro trigger: ${effective}`}
          placeholder="Set macro trigger"
          value={shown}
          onClick={openSelector}
          className={cn(
            "h-8 w-28 cursor-pointer border bg-transparent px-2 font-mono text-sm outline-none placeholder:text-muted-foreground",
            invalid ? "border-red-500" : "border-input",
          )}
        />
        {ownTrigger && (
          <Button
            variant="ghost"
            size="icon-sm"
            title="Reset to default trigger"
            aria-label="Reset to default trigger"
            onClick={() => setTrigger(undefined)}
          >
            <X />
          </Button>
        )}
      </div>
      <ComboSelectorModal open={selectorOpen} setOpen={setSelectorOpen} value={effective} refusal={refusal} onConfirm={confirm} />
    </>
  );
}
