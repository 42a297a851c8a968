// The "More" menus of folder headers and macro rows, and the "Add New" menu: they open to the right
// of their button, or below it and aligned to its end on narrow windows.
import { MoreHorizontalIcon } from "lucide-react";
import type { ComponentProps, ReactNode } from "react";

import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from "../components/ui/dropdown-menu";
import { useSidebar } from "../components/ui/sidebar";
import { cn } from "../lib/utils";

/** One entry, or "-" for a separator. */
export type MenuEntry = { label: string; onSelect: () => void; destructive?: boolean } | "-";

export function SidebarMenu({ trigger, entries }: { trigger: ReactNode; entries: MenuEntry[] }) {
  const { isMobile } = useSidebar();
  return (
    <DropdownMenu>
      <DropdownMenuTrigger asChild>{trigger}</DropdownMenuTrigger>
      <DropdownMenuContent side={isMobile ? "bottom" : "right"} align={isMobile ? "end" : "start"} className="min-w-36">
        {entries.map((entry, at) =>
          entry === "-" ? (
            <DropdownMenuSeparator key={at} />
          ) : (
            <DropdownMenuItem
              key={entry.label}
              variant={entry.destructive ? "destructive" : "default"}
              onSelect={entry.onSelect}
            >
              {entry.label}
            </DropdownMenuItem>
          ),
        )}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}

/** The "More" button, shown while the pointer is over its row (or while it has the focus). */
export function MoreButton({ className, ...props }: ComponentProps<"button">) {
  return (
    <button
      type="button"
      title="More"
      aria-label="More"
      className={cn(
        "ml-auto flex size-6 shrink-0 cursor-pointer items-center justify-center text-muted-foreground opacity-0 hover:bg-accent hover:text-foreground focus-visible:opacity-100 group-hover/row:opacity-100 data-[state=open]:opacity-100",
        className,
      )}
      {...props}
    >
      <MoreHorizontalIcon className="size-4" />
    </button>
  );
}
