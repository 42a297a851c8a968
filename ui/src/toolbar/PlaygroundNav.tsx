// The editor toolbar: save, clear, undo and redo of the open macro's action list; its own trigger
// with the selector, its trigger mode, and the Start/Stop button with a sound on each change of
// the armed flag. It also saves the macro by itself shortly after its trigger or mode changed.
import { ArrowUpFromDot, Brush, Play, Redo2, RefreshCw, RefreshCwOff, Save, Square, Undo2 } from "lucide-react";
import { useEffect, useRef, useState } from "react";

import { Button } from "../components/ui/button";
import { alertBox } from "../lib/dialogs";
import { saveScript } from "../repository";
import { useActiveScript, useHotkeys, useSetActiveScript, useStore, useToggleIsActive, useUIState } from "../store";
import type { Script, TriggerMode } from "../types";
import { UndoHistory } from "./history";
import { OFF_SOUND, ON_SOUND, playSound } from "./sounds";
import { TriggerField } from "./TriggerField";
import { useAutoSave } from "./useAutoSave";

const MODES: Record<TriggerMode, { title: string; next: TriggerMode }> = {
  hold_loop: { title: "Run Loop (Hold)", next: "one_shot" },
  one_shot: { title: "Run Once (Hold)", next: "trigger_run" },
  trigger_run: { title: "Run Once (Click)", next: "hold_loop" },
};

/** The mode a stored text stands for: absent is the default, an unknown text reads as the last. */
function modeOf(mode: string | undefined): TriggerMode {
  if (mode === undefined || mode === "hold_loop") return "hold_loop";
  return mode === "one_shot" ? "one_shot" : "trigger_run";
}

const MODE_ICONS = { hold_loop: RefreshCw, one_shot: RefreshCwOff, trigger_run: ArrowUpFromDot };

// No trigger of its own (undefined) lets the default trigger apply again. The member is then set
// to no value rather than dropped: a save into the local library merges the macro into the stored
// one, where a dropped member would leave the old trigger standing; JSON leaves the member out, so
// the core reads it as absent.
const withTrigger = (trigger_hotkey: string | undefined) => (script: Script): Script => ({ ...script, trigger_hotkey });

// The history follows the open macro: another macro opened (its `id` changed) starts it afresh,
// so Undo never moves one macro's actions into another.
function useUndoHistory(script: Script): UndoHistory {
  // One history for the toolbar's life, made at its first render.
  const [history] = useState(() => new UndoHistory(script.actions));
  const macroId = useRef(script.id);
  useEffect(() => {
    if (macroId.current !== script.id) {
      macroId.current = script.id;
      history.reset(script.actions);
    } else {
      history.observe(script.actions);
    }
  }, [history, script.id, script.actions]);
  return history;
}

// A sound for each change of the armed flag while the toolbar is shown; none when it appears. The
// mute setting is read at the change: changing it alone finds the flag as it was and plays nothing.
function useArmedSound(isActive: boolean, isMuted: boolean): void {
  const last = useRef(isActive);
  useEffect(() => {
    if (last.current === isActive) return;
    last.current = isActive;
    if (!isMuted) playSound(isActive ? ON_SOUND : OFF_SOUND);
  }, [isActive, isMuted]);
}

export function PlaygroundNav() {
  const script = useActiveScript();
  const setActiveScript = useSetActiveScript();
  const toggleIsActive = useToggleIsActive();
  const { comboHotkey, toggleHotkey, isActive } = useHotkeys();
  const { isMuted } = useUIState();

  const history = useUndoHistory(script);
  const autoSave = useAutoSave(script, saveScript);
  useArmedSound(isActive, isMuted);

  const setActions = (actions: Script["actions"]) => setActiveScript((current) => ({ ...current, actions }));

  const save = async () => {
    const current = useStore.getState().activeScript;
    autoSave.cancel(current.id);
    try {
      await saveScript(current);
      await alertBox("Saved");
    } catch (error) {
      console.error("Failed to save script:", error);
      await alertBox("Failed to save script — check console for details.");
    }
  };

  const undo = () => {
    const restored = history.undo(useStore.getState().activeScript.actions);
    if (restored) setActions(restored);
  };

  const redo = () => {
    const restored = history.redo(useStore.getState().activeScript.actions);
    if (restored) setActions(restored);
  };

  const mode = modeOf(script.trigger_mode);
  const ModeIcon = MODE_ICONS[mode];

  return (
    <div role="toolbar" aria-label="Toolbar" className="flex h-16 shrink-0 items-center justify-between gap-2 border-b px-3">
      <div className="flex items-center gap-1">
        <Button variant="secondary" size="icon-sm" title="Save Actions" aria-label="Save Actions" onClick={() => void save()}>
          <Save />
        </Button>
        <Button variant="secondary" size="icon-sm" title="Clear Actions" aria-label="Clear Actions" onClick={() => setActions([])}>
          <Brush />
        </Button>
        <Button variant="secondary" size="icon-sm" title="Undo Action" aria-label="Undo Action" onClick={undo}>
          <Undo2 />
        </Button>
        <Button variant="secondary" size="icon-sm" title="Redo Action" aria-label="Redo Action" onClick={redo}>
          <Redo2 />
        </Button>
      </div>
      <div className="flex items-center gap-2">
        <TriggerField
          trigger={script.trigger_hotkey}
          comboHotkey={comboHotkey}
          toggleHotkey={toggleHotkey}
          setTrigger={(trigger) => setActiveScript(withTrigger(trigger))}
        />
        <Button
          variant="secondary"
          size="icon-sm"
          title={MODES[mode].title}
          aria-label={MODES[mode].title}
          onClick={() => setActiveScript((current) => ({ ...current, trigger_mode: MODES[modeOf(current.trigger_mode)].next }))}
        >
          <ModeIcon />
        </Button>
        <Button
          variant={isActive ? "destructive" : "secondary"}
          size="icon-sm"
          title={isActive ? "Stop Actions" : "Start Actions"}
          aria-label={isActive ? "Stop Actions" : "Start Actions"}
          onClick={toggleIsActive}
        >
          {isActive ? <Square fill="currentColor" /> : <Play />}
        </Button>
      </div>
    </div>
  );
}
