// A folder's group in the library: its header (marked `data-folder-header` with the name in
// `data-folder-name`, which the drag looks for under the pointer), then its macros while expanded.
// A click on the header expands or collapses the group; its "More" menu renames or deletes the
// folder.
import { FolderIcon, FolderOpenIcon } from "lucide-react";

import { cn } from "../lib/utils";
import type { Script } from "../types";
import { MoreButton, SidebarMenu } from "./ItemMenu";
import type { FolderGroup } from "./library";
import { MacroRow } from "./MacroRow";
import type { LibraryOperations } from "./operations";
import type { MacroDrag } from "./useMacroDrag";

/** The mark of a drop target while a dragged macro is over it. */
export const DROP_HIGHLIGHT = "bg-accent outline outline-1 -outline-offset-1 outline-ring";

export interface FolderGroupViewProps {
  group: FolderGroup;
  expanded: boolean;
  onToggle: () => void;
  /** A dragged macro is over the header. */
  over: boolean;
  drag: MacroDrag;
  operations: LibraryOperations;
  open: (script: Script) => void;
}

export function FolderGroupView({ group, expanded, onToggle, over, drag, operations, open }: FolderGroupViewProps) {
  const Icon = expanded ? FolderOpenIcon : FolderIcon;
  return (
    <div role="group" aria-label={group.name}>
      <div
        data-folder-header=""
        data-folder-name={group.name}
        aria-expanded={expanded}
        className={cn(
          "group/row flex h-8 cursor-pointer items-center gap-2 pr-1 pl-2 text-sm select-none hover:bg-accent",
          over && DROP_HIGHLIGHT,
        )}
        onClick={(event) => {
          // Only a click on the header itself: a click on an entry of its menu reaches
          // here too, through the menu's portal.
          if (event.currentTarget.contains(event.target as Node)) onToggle();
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
}
