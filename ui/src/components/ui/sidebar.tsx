// The sidebar frame: it owns the sidebar's open state (open at every start) and, on narrow
// windows, the separate open flag of the sliding panel (closed at start), and toggles with Ctrl+B
// or Cmd+B anywhere in the page. The sidebar's content (AppSidebar) renders inside `Sidebar`.
import { PanelLeftIcon } from "lucide-react";
import { createContext, useCallback, useContext, useLayoutEffect, useMemo, useState, type ComponentProps, type ReactNode } from "react";

import { useIsMobile } from "./useIsMobile";
import { cn } from "../../lib/utils";
import { Button } from "./button";
import { Sheet, SheetContent, SheetDescription, SheetTitle } from "./sheet";

export interface SidebarState {
  /** "expanded" or "collapsed" (wide windows). */
  state: "expanded" | "collapsed";
  open: boolean;
  setOpen: (open: boolean) => void;
  openMobile: boolean;
  setOpenMobile: (open: boolean) => void;
  isMobile: boolean;
  toggleSidebar: () => void;
}

const SidebarContext = createContext<SidebarState | null>(null);

export function useSidebar(): SidebarState {
  const context = useContext(SidebarContext);
  if (!context) throw new Error("useSidebar must be used within a SidebarProvider.");
  return context;
}

export function SidebarProvider({ children, className }: { children: ReactNode; className?: string }) {
  const isMobile = useIsMobile();
  const [open, setOpen] = useState(true);
  const [openMobile, setOpenMobile] = useState(false);
  const toggleSidebar = useCallback(() => {
    if (isMobile) setOpenMobile((value) => !value);
    else setOpen((value) => !value);
  }, [isMobile]);

  // Swapped in the commit that draws the frame for the new width, not after it: a Ctrl+B pressed
  // once the page shows the panel (or the column) toggles what it shows.
  useLayoutEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "b" && (event.ctrlKey || event.metaKey)) {
        event.preventDefault();
        toggleSidebar();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [toggleSidebar]);

  const value = useMemo<SidebarState>(
    () => ({ state: open ? "expanded" : "collapsed", open, setOpen, openMobile, setOpenMobile, isMobile, toggleSidebar }),
    [open, openMobile, isMobile, toggleSidebar],
  );
  return (
    <SidebarContext.Provider value={value}>
      <div className={cn("flex h-screen w-full", className)}>{children}</div>
    </SidebarContext.Provider>
  );
}

/** The column (14 rem, 3 rem collapsed) on wide windows, an 18 rem panel from the left on narrow ones. */
export function Sidebar({ children, className }: { children: ReactNode; className?: string }) {
  const { isMobile, open, openMobile, setOpenMobile } = useSidebar();
  if (isMobile) {
    return (
      <Sheet open={openMobile} onOpenChange={setOpenMobile}>
        <SheetContent side="left" className="w-72 max-w-none bg-sidebar p-0 text-sidebar-foreground" data-sidebar="sidebar">
          <SheetTitle className="sr-only">Sidebar</SheetTitle>
          <SheetDescription className="sr-only">Views and the macro library</SheetDescription>
          <div className="flex h-full flex-col">{children}</div>
        </SheetContent>
      </Sheet>
    );
  }
  return (
    <aside
      data-sidebar="sidebar"
      data-state={open ? "expanded" : "collapsed"}
      className={cn(
        "group/sidebar relative flex h-full shrink-0 flex-col border-r bg-sidebar text-sidebar-foreground transition-[width] duration-200 ease-linear",
        open ? "w-56" : "w-12",
        className,
      )}
    >
      {children}
      <SidebarRail />
    </aside>
  );
}

/** The thin strip along the sidebar's outer edge that toggles it. */
export function SidebarRail() {
  const { toggleSidebar } = useSidebar();
  return (
    <button
      type="button"
      aria-label="Toggle Sidebar"
      title="Toggle Sidebar"
      tabIndex={-1}
      onClick={toggleSidebar}
      className="absolute inset-y-0 -right-2 z-20 w-4 cursor-w-resize hover:after:bg-border after:absolute after:inset-y-0 after:left-1/2 after:w-0.5"
    />
  );
}

export function SidebarTrigger({ className, onClick, ...props }: ComponentProps<typeof Button>) {
  const { toggleSidebar } = useSidebar();
  return (
    <Button
      variant="ghost"
      size="icon-sm"
      className={className}
      onClick={(event) => {
        onClick?.(event);
        toggleSidebar();
      }}
      {...props}
    >
      <PanelLeftIcon />
      <span className="sr-only">Toggle Sidebar</span>
    </Button>
  );
}
