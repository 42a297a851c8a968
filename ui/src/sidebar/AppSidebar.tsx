// The library sidebar: the logo, the three views and the macro library. Rendered inside the
// sidebar frame (components/ui/sidebar.tsx), which owns its open state, its widths and Ctrl+B.
// Collapsed to icons, only the navigation's icons remain, each with its title as a tooltip that
// shows at once.
import { CircleHelpIcon, SlidersHorizontalIcon, SquareTerminalIcon, type LucideIcon } from "lucide-react";

import { useSidebar } from "../components/ui/sidebar";
import { Tooltip, TooltipContent, TooltipTrigger } from "../components/ui/tooltip";
import { cn } from "../lib/utils";
import { useSetCurrentView, useStore } from "../store";
import type { View } from "../types";
import { MacroLibrary } from "./MacroLibrary";

const VIEWS: { view: View; title: string; Icon: LucideIcon }[] = [
  { view: "playground", title: "Playground", Icon: SquareTerminalIcon },
  { view: "settings", title: "Settings", Icon: SlidersHorizontalIcon },
  { view: "help", title: "Help", Icon: CircleHelpIcon },
];

function Navigation({ collapsed }: { collapsed: boolean }) {
  const currentView = useStore((state) => state.currentView);
  const setCurrentView = useSetCurrentView();
  return (
    <section aria-label="Platform" className="shrink-0 p-2">
      {!collapsed && <div className="flex h-8 items-center px-2 text-xs font-medium text-muted-foreground">Platform</div>}
      <ul className="flex flex-col gap-1">
        {VIEWS.map(({ view, title, Icon }) => (
          <li key={view}>
            <Tooltip delayDuration={0}>
              <TooltipTrigger asChild>
                <button
                  type="button"
                  aria-label={title}
                  data-active={currentView === view}
                  aria-current={currentView === view ? "page" : undefined}
                  onClick={() => setCurrentView(view)}
                  className={cn(
                    "flex h-8 w-full cursor-pointer items-center gap-2 overflow-hidden px-2 text-sm outline-none hover:bg-accent focus-visible:ring-2 focus-visible:ring-ring [&_svg]:size-4 [&_svg]:shrink-0",
                    currentView === view && "bg-accent font-medium",
                  )}
                >
                  <Icon />
                  {!collapsed && <span className="truncate">{title}</span>}
                </button>
              </TooltipTrigger>
              {collapsed && (
                <TooltipContent side="right" align="center">
                  {title}
                </TooltipContent>
              )}
            </Tooltip>
          </li>
        ))}
      </ul>
    </section>
  );
}

export function AppSidebar() {
  const { state, isMobile } = useSidebar();
  const collapsed = !isMobile && state === "collapsed";
  return (
    <nav aria-label="Sidebar" className="flex min-h-0 flex-1 flex-col">
      <div className="flex h-12 shrink-0 items-center gap-2 overflow-hidden border-b px-3">
        <img src="/icon.svg" alt="" className="size-6 shrink-0" />
        {!isMobile && !collapsed && (
          <span className="relative text-sm font-semibold" translate="no">
            Keltrin
            <span className="absolute -top-2 -right-6 font-mono text-[0.5rem] text-muted-foreground">BETA</span>
          </span>
        )}
      </div>
      <Navigation collapsed={collapsed} />
      {/* Hidden rather than dropped while collapsed: the lists and the collapsed folders stay. */}
      <MacroLibrary hidden={collapsed} />
    </nav>
  );
}
