// Tooltips. `Tooltip` with its trigger and content is the widget a control places itself; every
// other control names its tooltip in its `title`, and the provider's title tooltip shows that one.
//
// A web view would draw a `title` as a tooltip of its own: WebKitGTK puts it in a window of the
// desktop over the page, where it takes the clicks meant for the controls and menus under it,
// outlives the press on its control and keeps the text it was opened with. The window switches
// that tooltip off, and the page draws the title tooltip itself instead: it never takes a pointer
// event, and when it shows and goes is the title follower's to say (title-tooltip.ts).
import * as Primitive from "@radix-ui/react-tooltip";
import { useEffect, useLayoutEffect, useRef, useState, type ComponentProps } from "react";
import { createPortal } from "react-dom";

import { cn } from "../../lib/utils";
import { followTitles, type ShownTitle } from "./title-tooltip";

export { TITLE_TOOLTIP_DELAY_MS } from "./title-tooltip";

// Between the tooltip and its control, and between the tooltip and the window's edges.
const GAP_PX = 4;

const panel = "pointer-events-none z-50 border bg-popover px-3 py-1.5 text-xs text-popover-foreground shadow-md";

export const Tooltip = Primitive.Root;
export const TooltipTrigger = Primitive.Trigger;

export function TooltipContent({ className, sideOffset = 4, ...props }: ComponentProps<typeof Primitive.Content>) {
  return (
    <Primitive.Portal>
      <Primitive.Content sideOffset={sideOffset} className={cn(panel, className)} {...props} />
    </Primitive.Portal>
  );
}

export function TooltipProvider({ children, ...props }: ComponentProps<typeof Primitive.Provider>) {
  return (
    <Primitive.Provider {...props}>
      {children}
      <TitleTooltip />
    </Primitive.Provider>
  );
}

function TitleTooltip() {
  const [shown, setShown] = useState<ShownTitle | null>(null);
  useEffect(() => followTitles(window, setShown), []);
  return shown ? <TitleTooltipPanel control={shown.control} label={shown.label} /> : null;
}

// Below the control and centred on it, above it where the window has no room below, and always
// inside the window.
function TitleTooltipPanel({ control, label }: ShownTitle) {
  const ref = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const panel = ref.current;
    if (!panel) return;
    const at = control.getBoundingClientRect();
    const { width, height } = panel.getBoundingClientRect();
    const below = at.bottom + GAP_PX;
    const top = below + height + GAP_PX <= window.innerHeight ? below : at.top - GAP_PX - height;
    const centred = at.left + at.width / 2 - width / 2;
    const left = Math.min(Math.max(centred, GAP_PX), window.innerWidth - GAP_PX - width);
    panel.style.top = `${Math.max(top, GAP_PX)}px`;
    panel.style.left = `${Math.max(left, GAP_PX)}px`;
    panel.style.visibility = "visible";
  }, [control, label]);
  return createPortal(
    <div ref={ref} role="tooltip" data-title-tooltip="" className={cn(panel, "invisible fixed top-0 left-0 max-w-80")}>
      {label}
    </div>,
    document.body,
  );
}
