// The settings view: both global hotkeys, the fixed emergency stop, the sound switch and the
// update button. It keeps nothing of its own: hotkeys and sound live in the store (whose native
// sync pushes the hotkeys to the core), and the update flow (useUpdateFlow) lives only while the
// view is shown, so every visit checks afresh. Neither hotkey field takes the keys of the trigger or
// arm/disarm hotkey beside it: one press would be asked to do both.
import { AlertCircle, Check, Download, Loader2 } from "lucide-react";
import type { ReactNode } from "react";

import { APP_VERSION } from "../app-version";
import { Button } from "../components/ui/button";
import { Switch } from "../components/ui/switch";
import { clashRefusal } from "../lib/hotkeyKeys";
import { useHotkeys, useSetComboHotkey, useSetIsMuted, useSetToggleHotkey, useStore, useUIState } from "../store";
import { HotkeyInput } from "./HotkeyInput";
import type { UpdateStatus } from "./update";
import { useUpdateFlow } from "./useUpdateFlow";

function Section({ title, description, children }: { title: string; description?: string; children?: ReactNode }) {
  return (
    // Texts wrap inside the column, a long word (an address in an error) anywhere.
    <section className="flex min-w-0 flex-col gap-2 border-b border-border p-4 text-sm [overflow-wrap:anywhere]">
      <h2 className="font-medium">{title}</h2>
      {children}
      {description && <p className="text-muted-foreground">{description}</p>}
    </section>
  );
}

function UpdateButtonContent({ status }: { status: UpdateStatus }) {
  switch (status.state) {
    case "idle":
      return null;
    case "checking":
      return (
        <>
          <Loader2 className="animate-spin" />
          Checking updates...
        </>
      );
    case "available":
      return (
        <span className="flex items-center gap-2 text-blue-400">
          <Download />
          {`Version ${status.version} available - Click to install`}
        </span>
      );
    case "downloading":
      return (
        <span className="flex items-center gap-2 text-blue-400">
          <Loader2 className="animate-spin" />
          {`Downloading ${status.progress}%`}
        </span>
      );
    case "uptodate":
      return (
        <>
          <Check />
          Up to date
        </>
      );
    case "error":
      return (
        <span className="flex items-center gap-2 text-red-500">
          <AlertCircle />
          {`Update failed: ${status.error}`}
        </span>
      );
  }
}

export function SettingsMain() {
  const { comboHotkey, toggleHotkey } = useHotkeys();
  // The open macro's own trigger is in force beside the toggle as much as the default one is.
  const ownTrigger = useStore((state) => state.activeScript.trigger_hotkey);
  const { isMuted } = useUIState();
  const setComboHotkey = useSetComboHotkey();
  const setToggleHotkey = useSetToggleHotkey();
  const setIsMuted = useSetIsMuted();
  const { status, busy, onClick } = useUpdateFlow();

  return (
    <div aria-label="Settings" className="min-h-0 flex-1 overflow-auto">
      <Section title="Settings" description="Manage your application preferences and keyboard shortcuts" />
      <Section title="Default Actions Hotkey" description="Define the hotkey to run the current macro actions">
        <HotkeyInput value={comboHotkey} onChange={setComboHotkey} refusal={(hotkey) => clashRefusal(hotkey, toggleHotkey, "The Active Hotkey")} />
      </Section>
      <Section title="Active Hotkey" description="Define the hotkey to toggle the macro active state">
        <HotkeyInput
          value={toggleHotkey}
          onChange={setToggleHotkey}
          refusal={(hotkey) =>
            clashRefusal(hotkey, comboHotkey, "The Default Actions Hotkey") ?? clashRefusal(hotkey, ownTrigger, "The open macro's trigger")
          }
        />
      </Section>
      <Section title="Emergency Kill Switch">
        <span className="text-muted-foreground">Ctrl+Shift+Esc</span>
      </Section>
      <Section title="App Sound" description="Enable or disable application sounds">
        <Switch aria-label="App Sound" checked={!isMuted} onCheckedChange={(on) => setIsMuted(!on)} />
      </Section>
      <Section title="Version" description={APP_VERSION}>
        <Button
          variant="outline"
          className="h-auto min-h-9 w-fit max-w-full text-left whitespace-normal"
          disabled={busy}
          onClick={onClick}
        >
          <UpdateButtonContent status={status} />
        </Button>
      </Section>
    </div>
  );
}
