// The "Macros" group: the "Add New" menu, one group per folder, then the no-folder area. Rows can
// be dragged onto a folder header or the no-folder area; the marks `data-folder-header`,
// `data-folder-name` and `data-no-folder-area` are what the drag looks for under the pointer, and a
// menu button inside a row is marked `data-no-drag` so that pressing it starts no drag.
import { PlusIcon } from "lucide-react";
import { useEffect, useMemo, useState } from "react";

import { cn } from "../lib/utils";
import { useSetActiveScript, useSetCurrentView } from "../store";
import type { Script } from "../types";
import { DROP_HIGHLIGHT, FolderGroupView } from "./FolderGroupView";
import { SidebarMenu } from "./ItemMenu";
import { arrangeLibrary } from "./library";
import { MacroRow } from "./MacroRow";
import { libraryOperations } from "./operations";
import { noteOpened, noteSavesOfOpenMacro } from "./unsavedActions";
import { useLibrary } from "./useLibrary";
import { useMacroDrag } from "./useMacroDrag";

export function MacroLibrary({ hidden }: { hidden?: boolean }) {
  const library = useLibrary();
  const setActiveScript = useSetActiveScript();
  const setCurrentView = useSetCurrentView();
  const drag = useMacroDrag();
  const [collapsed, setCollapsed] = useState<ReadonlySet<string>>(() => new Set());

  // Kept for the rest of the page, also while a narrow window's panel is closed and this is gone.
  useEffect(noteSavesOfOpenMacro, []);

  const layout = useMemo(() => arrangeLibrary(library.scripts, library.folders), [library.scripts, library.folders]);
  // Opening a macro replaces whatever the editor holds; the operations ask first when that would
  // drop unsaved actions.
  const load = (script: Script) => {
    noteOpened(script);
    setActiveScript(script);
    setCurrentView("playground");
  };
  const operations = libraryOperations(library, load);
  const open = (script: Script) => void operations.openMacro(script);
  const toggle = (name: string) =>
    setCollapsed((current) => {
      const next = new Set(current);
      if (!next.delete(name)) next.add(name);
      return next;
    });
  const overFolder = (name: string) => drag.over !== null && drag.over.folder === name;
  const overNoFolder = drag.over !== null && drag.over.folder === null;

  return (
    <section aria-label="Macros" hidden={hidden} className={cn("min-h-0 flex-1 flex-col px-2 pb-2", hidden ? "hidden" : "flex")}>
      <div className="flex h-8 shrink-0 items-center justify-between px-2 text-xs font-medium text-muted-foreground">
        <span>Macros</span>
        <SidebarMenu
          trigger={
            <button
              type="button"
              title="Add New"
              aria-label="Add New"
              className="flex size-5 cursor-pointer items-center justify-center hover:bg-accent hover:text-foreground"
            >
              <PlusIcon className="size-4" />
            </button>
          }
          entries={[
            { label: "New Folder", onSelect: () => void operations.newFolder() },
            "-",
            { label: "New Macro", onSelect: () => void operations.newMacro() },
            { label: "Import Macro", onSelect: () => void operations.importMacro() },
          ]}
        />
      </div>
      <div className="flex min-h-0 flex-1 flex-col overflow-y-auto">
        {layout.folders.map((group) => (
          <FolderGroupView
            key={group.name}
            group={group}
            expanded={!collapsed.has(group.name)}
            onToggle={() => toggle(group.name)}
            over={overFolder(group.name)}
            drag={drag}
            operations={operations}
            open={open}
          />
        ))}
        <ul
          data-no-folder-area=""
          aria-label="No folder"
          className={cn("min-h-8", overNoFolder && cn(DROP_HIGHLIGHT, "flex-1"))}
        >
          {layout.noFolder.map((script) => (
            <MacroRow key={script.id} script={script} drag={drag} operations={operations} open={open} />
          ))}
        </ul>
      </div>
    </section>
  );
}
