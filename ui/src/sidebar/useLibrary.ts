// The sidebar's copy of the library: the macros and the folder names as the storage facade lists
// them. The macros are listed again on every `SCRIPT_SAVED_EVENT` window event (whatever its detail); the folders only
// when an operation that changes them asks for it. Overlapping listings each replace the list when
// they arrive.
import { useCallback, useEffect, useState } from "react";

import { getFolders, getSavedScripts, SCRIPT_SAVED_EVENT } from "../repository";
import type { Script } from "../types";

export interface Library {
  scripts: Script[];
  folders: string[];
  /** Lists the macros again; yields the new list (null after a failure, which keeps the old one). */
  refreshScripts: () => Promise<Script[] | null>;
  refreshFolders: () => Promise<void>;
}

export function useLibrary(): Library {
  const [scripts, setScripts] = useState<Script[]>([]);
  const [folders, setFolders] = useState<string[]>([]);

  const refreshScripts = useCallback(async () => {
    try {
      const listed = await getSavedScripts();
      setScripts(listed);
      return listed;
    } catch (error) {
      console.error("Failed to refresh scripts", error);
      return null;
    }
  }, []);

  const refreshFolders = useCallback(async () => {
    try {
      setFolders(await getFolders());
    } catch (error) {
      console.error("Failed to refresh folders", error);
    }
  }, []);

  useEffect(() => {
    // A failed first listing leaves the lists empty.
    getSavedScripts().then(setScripts, () => {});
    getFolders().then(setFolders, () => {});
    const onSaved = () => void refreshScripts();
    window.addEventListener(SCRIPT_SAVED_EVENT, onSaved);
    return () => window.removeEventListener(SCRIPT_SAVED_EVENT, onSaved);
  }, [refreshScripts]);

  return { scripts, folders, refreshScripts, refreshFolders };
}
