// The macro details panel: name and description of the open macro, stored and saved together.
// Enter in the one-line Name field saves, as "Save Changes" does; in Description it starts a line.
import { useState, type KeyboardEvent } from "react";

import { Button } from "../components/ui/button";
import { Input, Label, Textarea } from "../components/ui/input";
import { Sheet, SheetClose, SheetContent, SheetDescription, SheetFooter, SheetHeader, SheetTitle } from "../components/ui/sheet";
import { saveScript } from "../repository";
import { useActiveScriptWithSetter } from "../store";

export function MacroDetailsSheet({ open, onOpenChange }: { open: boolean; onOpenChange: (open: boolean) => void }) {
  const { activeScript, setActiveScript } = useActiveScriptWithSetter();
  const [name, setName] = useState("");
  const [description, setDescription] = useState("");
  const [saving, setSaving] = useState(false);

  // Refilled when the panel opens, and while it is open whenever the macro's name or description
  // change elsewhere. Done while rendering, against what the fields were last filled from, so the
  // panel never shows a frame of stale fields (an effect would render them once first).
  const source = { open, name: activeScript.name, description: activeScript.description };
  const [filledFrom, setFilledFrom] = useState<typeof source | null>(null);
  const stale =
    !filledFrom || filledFrom.open !== open || filledFrom.name !== source.name || filledFrom.description !== source.description;
  if (stale) {
    setFilledFrom(source);
    if (open) {
      setName(source.name);
      setDescription(source.description ?? "");
    }
  }

  const save = async () => {
    if (saving) return;
    // Taken exactly as typed: an empty name is a valid name.
    const next = { ...activeScript, name, description };
    setActiveScript(next);
    setSaving(true);
    try {
      await saveScript(next);
    } catch (error) {
      console.error("Failed to save macro details:", error);
    } finally {
      setSaving(false);
      onOpenChange(false);
    }
  };

  const onNameKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter" || event.nativeEvent.isComposing) return;
    event.preventDefault();
    void save();
  };

  return (
    <Sheet open={open} onOpenChange={onOpenChange}>
      <SheetContent side="right">
        <SheetHeader>
          <SheetTitle>Macro Details</SheetTitle>
          <SheetDescription className="sr-only">The name and description of the open macro</SheetDescription>
        </SheetHeader>
        <div className="flex flex-col gap-2">
          <Label htmlFor="macro-name">Name</Label>
          <Input
            id="macro-name"
            placeholder="Macro Name"
            value={name}
            onChange={(event) => setName(event.target.value)}
            onKeyDown={onNameKey}
          />
        </div>
        <div className="flex flex-col gap-2">
          <Label htmlFor="macro-description">Description</Label>
          <Textarea
            id="macro-description"
            className="resize-none"
            placeholder="What does this macro do?"
            value={description}
            onChange={(event) => setDescription(event.target.value)}
          />
        </div>
        <SheetFooter>
          <Button onClick={save} disabled={saving}>
            Save Changes
          </Button>
          <SheetClose asChild>
            <Button variant="outline">Cancel</Button>
          </SheetClose>
        </SheetFooter>
      </SheetContent>
    </Sheet>
  );
}
