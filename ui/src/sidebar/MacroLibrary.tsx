// The "Macros" group: the "Add New" menu, one group per folder, then the no-folder area. Rows can
// be dragged onto a folder header or the no-folder area; the marks `data-folder-header`,
// `data-folder-name` and `data-no-folder-area` are what the drag looks for under the pointer, and a
// menu button inside a row is marked `data-no-drag` so that pressing it starts no drag.
import { FileIcon, FolderIcon, FolderOpenIcon, PlusIcon } from "lucide-react";
import { useMemo, useState } from "react";

import { cn } from "../lib/utils";
import { useSetActiveScript, useSetCurrentView } from "../store";
import type { Script } from "../types";
import { MoreButton, SidebarMenu } from "./ItemMenu";
import { arrangeLibrary } from "./library";
import { libraryOperations, type LibraryOperations } from "./operations";
import { useLibrary } from "./useLibrary";
import { useMacroDrag, type MacroDrag } from "./useMacroDrag";

const highlight = "bg-accent outline outline-1 -outline-offset-1 outline-ring";

function MacroRow({
  script,
  drag,
  operations,
  open,
  indented,
}: {
  script: Script;
  drag: MacroDrag;
  operations: LibraryOperations;
  open: (script: Script) => void;
  indented?: boolean;
}) {
  return (
    <li
      className={cn(
        "group/row flex h-8 cursor-grab items-center gap-2 pr-1 text-sm select-none hover:bg-accent",
        indented ? "pl-7" : "pl-2",
        drag.draggingId === script.id && "opacity-50",
      )}
      data-macro-id={script.id}
      onPointerDown={(event) => drag.onPointerDown(event, script)}
    >
      <FileIcon className="size-4 shrink-0 text-muted-foreground" />
      <button
        type="button"
        className="min-w-0 flex-1 cursor-[inherit] truncate text-left"
        onClick={() => {
          if (!drag.takeDragClick()) open(script);
        }}
      >
        {script.name}
      </button>
      <SidebarMenu
        trigger={<MoreButton data-no-drag="" />}
        entries={[
          { label: "Rename", onSelect: () => void operations.renameMacro(script) },
          { label: "Export", onSelect: () => void operations.exportMacro(script) },
          "-",
          { label: "Delete", onSelect: () => void operations.deleteMacro(script), destructive: true },
        ]}
      />
    </li>
  );
}

export function MacroLibrary({ hidden }: { hidden?: boolean }) {
  const library = useLibrary();
  const setActiveScript = useSetActiveScript();
  const setCurrentView = useSetCurrentView();
  const drag = useMacroDrag();
  const [collapsed, setCollapsed] = useState<ReadonlySet<string>>(() => new Set());

  const layout = useMemo(() => arrangeLibrary(library.scripts, library.folders), [library.scripts, library.folders]);
  // Opening a macro replaces whatever the editor holds, unsaved edits included.
  const open = (script: Script) => {
    setActiveScript(script);
    setCurrentView("playground");
  };
  const operations = libraryOperations(library, open);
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
        {layout.folders.map((group) => {
          const expanded = !collapsed.has(group.name);
          const Icon = expanded ? FolderOpenIcon : FolderIcon;
          return (
            <div key={group.name} role="group" aria-label={group.name}>
              <div
                data-folder-header=""
                data-folder-name={group.name}
                aria-expanded={expanded}
                className={cn(
                  "group/row flex h-8 cursor-pointer items-center gap-2 pr-1 pl-2 text-sm select-none hover:bg-accent",
                  overFolder(group.name) && highlight,
                )}
                onClick={(event) => {
                  // Only a click on the header itself: a click on an entry of its menu reaches
                  // here too, through the menu's portal.
                  if (event.currentTarget.contains(event.target as Node)) toggle(group.name);
                }}
              >
                <Icon className="size-4 shrink-0 text-muted-foreground" />
                <span className="min-w-0 flex-1 truncate">{group.name}</span>
                <SidebarMenu
                  trigger={<MoreButton onClick={(event) => event.stopPropagation()} />}
                  entries={[
                    { label: "Rename", onSelect: () => void operations.renameFolder(group.name) },
                    "-",
                    { label: "Delete", onSelect: () => void operations.deleteFolder(group.name), destructive: true },
                  ]}
                />
              </div>
              {expanded && (
                <ul>
                  {group.scripts.map((script) => (
                    <MacroRow key={script.id} script={script} drag={drag} operations={operations} open={open} indented />
                  ))}
                </ul>
              )}
            </div>
          );
        })}
        <ul
          data-no-folder-area=""
          aria-label="No folder"
          className={cn("min-h-8", overNoFolder && cn(highlight, "flex-1"))}
        >
          {layout.noFolder.map((script) => (
            <MacroRow key={script.id} script={script} drag={drag} operations={operations} open={open} />
          ))}
        </ul>
      </div>
    </section>
  );
}
