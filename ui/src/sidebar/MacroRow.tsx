// A macro's row in the library: a click on its name opens it, a press can drag it (`useMacroDrag`),
// and its menu button is marked `data-no-drag` so that pressing it starts no drag.
import { FileIcon } from "lucide-react";

import { cn } from "../lib/utils";
import type { Script } from "../types";
import { MoreButton, SidebarMenu } from "./ItemMenu";
import type { LibraryOperations } from "./operations";
import type { MacroDrag } from "./useMacroDrag";

export function MacroRow({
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
