// What the sidebar's menus do to the library, with the page's own prompt, confirm and alert boxes.
// Each operation catches its failure and writes it to the console; only the folder-name rules and a
// rename onto a taken name reach the user, through an alert. A folder renamed or deleted under the
// macro open in the editor is renamed or left in the editor's copy too. Opening another macro asks
// first when the open one has unsaved action changes (see unsavedActions.ts).
import { v4 as uuidv4 } from "uuid";

import { exportMacro, importAndSaveMacro } from "../import-export";
import { alertBox, confirmBox, promptBox } from "../lib/dialogs";
import { errorText } from "../lib/errors";
import { deleteFolder, deleteScript, renameFolder, saveFolder, saveScript } from "../repository";
import { useStore } from "../store";
import type { Script } from "../types";
import { askToDropUnsavedActions, openMacroHasUnsavedActions } from "./unsavedActions";
import type { Library } from "./useLibrary";

/** The folder name the no-folder area goes by, which no real folder may take. */
export const NO_FOLDER = "No Folder";

export interface LibraryOperations {
  openMacro(script: Script): Promise<void>;
  newMacro(): Promise<void>;
  importMacro(): Promise<void>;
  newFolder(): Promise<void>;
  renameFolder(name: string): Promise<void>;
  deleteFolder(name: string): Promise<void>;
  renameMacro(script: Script): Promise<void>;
  exportMacro(script: Script): Promise<void>;
  deleteMacro(script: Script): Promise<void>;
}

/**
 * Brings the editor's copy of the open macro in line with a change of folders the library has just
 * made, so that the editor's next save keeps it instead of putting the macro back where it was:
 * when `concerns` holds for the open macro, its folder becomes `folder` (undefined: none, a member
 * set to no value, which wins over the stored folder in the local library's merge).
 */
export function refileOpenMacro(concerns: (open: Script) => boolean, folder: string | undefined): void {
  const { activeScript, setActiveScript } = useStore.getState();
  if (concerns(activeScript)) setActiveScript({ ...activeScript, folder });
}

/**
 * The operations over `library`; `open` puts a macro into the editor, replacing what was open
 * there. Each operation that opens a macro asks first when that would drop unsaved actions of the
 * open one.
 */
export function libraryOperations(library: Library, open: (script: Script) => void): LibraryOperations {
  // Whether the open macro may give way: at once when it has no unsaved action changes, else once
  // the user has agreed to drop them.
  const mayReplaceOpen = async () => !openMacroHasUnsavedActions(library.scripts) || (await askToDropUnsavedActions());

  return {
    async openMacro(script) {
      // A macro with nothing unsaved gives way in the click's own task, before the next drawing.
      if (openMacroHasUnsavedActions(library.scripts) && !(await askToDropUnsavedActions())) return;
      open(script);
    },

    async newMacro() {
      // Asked before the name: declined, nothing is made.
      if (!(await mayReplaceOpen())) return;
      const name = (await promptBox("New Macro name", "New Macro"))?.trim();
      if (!name) return;
      try {
        const script: Script = { id: uuidv4(), name, actions: [], loop_count: 1, trigger_mode: "hold_loop" };
        await saveScript(script);
        const listed = await library.refreshScripts();
        // A listing that lacks the new macro (it failed, and no older library stands in) must not
        // leave the editor on another macro: the one just saved opens instead.
        open(listed?.find((s) => s.id === script.id) ?? script);
      } catch (error) {
        console.error("Failed to create script", error);
      }
    },

    async importMacro() {
      if (!(await mayReplaceOpen())) return;
      try {
        const script = await importAndSaveMacro();
        if (!script) return;
        await library.refreshFolders();
        open(script);
      } catch (error) {
        console.error("Failed to import macro", error);
      }
    },

    async newFolder() {
      const name = (await promptBox("New folder name", "New Folder"))?.trim();
      if (!name) return;
      // A folder under the no-folder area's name could never be deleted again.
      if (name === NO_FOLDER) {
        await alertBox(`Cannot create folder "${NO_FOLDER}"`);
        return;
      }
      try {
        await saveFolder(name);
        await library.refreshFolders();
      } catch (error) {
        console.error("Failed to create folder", error);
      }
    },

    async renameFolder(oldName) {
      const newName = (await promptBox("Rename folder", oldName))?.trim();
      if (!newName || newName === oldName) return;
      if (newName === NO_FOLDER) {
        await alertBox(`Cannot rename folder to "${NO_FOLDER}"`);
        return;
      }
      try {
        await renameFolder(oldName, newName);
        refileOpenMacro((open) => open.folder === oldName, newName);
        await library.refreshFolders();
      } catch (error) {
        console.error("Failed to rename folder", error);
        const text = errorText(error);
        if (text.includes("already exists")) await alertBox(text);
      }
    },

    async deleteFolder(name) {
      if (name === NO_FOLDER) return;
      const question = `Delete folder "${name}"? Scripts in this folder will be moved out of folders. This cannot be undone.`;
      if (!(await confirmBox(question))) return;
      try {
        await deleteFolder(name);
        refileOpenMacro((open) => open.folder === name, undefined);
        await library.refreshFolders();
      } catch (error) {
        console.error("Failed to delete folder", error);
      }
    },

    async renameMacro(script) {
      const name = (await promptBox("Rename macro", script.name))?.trim();
      if (!name || name === script.name) return;
      try {
        const renamed = { ...script, name };
        await saveScript(renamed);
        const { activeScript, setActiveScript } = useStore.getState();
        if (activeScript.id === renamed.id && openMacroHasUnsavedActions(library.scripts)) {
          // The open macro itself, with unsaved actions: opening the listed copy would drop them,
          // so the editor's copy takes the new name instead.
          setActiveScript({ ...activeScript, name });
          useStore.getState().setCurrentView("playground");
        } else if (await mayReplaceOpen()) {
          open(renamed);
        }
      } catch (error) {
        console.error("Failed to rename script", error);
      }
    },

    async exportMacro(script) {
      try {
        await exportMacro(script);
      } catch (error) {
        console.error("Failed to export script", error);
      }
    },

    async deleteMacro(script) {
      if (!(await confirmBox(`Delete "${script.name}"? This cannot be undone.`))) return;
      try {
        // The editor keeps the macro if it is open there; a later save puts it back.
        await deleteScript(script.id);
      } catch (error) {
        console.error("Failed to delete script", error);
      }
    },
  };
}
