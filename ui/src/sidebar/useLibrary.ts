// The sidebar's copy of the library: the macros and the folder names as the storage facade lists
// them. The macros are listed again on every `SCRIPT_SAVED_EVENT` window event (whatever its detail); the folders only
// when an operation that changes them asks for it. Overlapping listings each replace the list when
// they arrive.
//
// A library the core cannot list (a file it could not open at start-up) shows as an empty list, or
// as the legacy library: the user is told once, with the core's reason, so that the empty list does
// not read as macros that are gone.
import { useCallback, useEffect, useRef, useState } from "react";

import { toast } from "../components/ui/toaster";
import { errorText } from "../lib/errors";
import { getFolders, listSavedScripts, SCRIPT_SAVED_EVENT, type ScriptListing } from "../repository";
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
  const told = useRef(false);

  const tellOnce = useCallback((listing: ScriptListing) => {
    if (!listing.failure || told.current) return;
    told.current = true;
    toast.error("The macro library could not be opened", { description: errorText(listing.failure.error) });
  }, []);

  const refreshScripts = useCallback(async () => {
    try {
      const listing = await listSavedScripts();
      tellOnce(listing);
      setScripts(listing.scripts);
      return listing.scripts;
    } catch (error) {
      console.error("Failed to refresh scripts", error);
      return null;
    }
  }, [tellOnce]);

  const refreshFolders = useCallback(async () => {
    try {
      setFolders(await getFolders());
    } catch (error) {
      console.error("Failed to refresh folders", error);
    }
  }, []);

  useEffect(() => {
    // A failed first listing leaves the lists empty.
    listSavedScripts().then((listing) => {
      tellOnce(listing);
      setScripts(listing.scripts);
    }, () => {});
    getFolders().then(setFolders, () => {});
    const onSaved = () => void refreshScripts();
    window.addEventListener(SCRIPT_SAVED_EVENT, onSaved);
    return () => window.removeEventListener(SCRIPT_SAVED_EVENT, onSaved);
  }, [refreshScripts, tellOnce]);

  return { scripts, folders, refreshScripts, refreshFolders };
}
