// Tooltips. `Tooltip` with its trigger and content is the widget a control places itself; every
// other control names its tooltip in its `title`, and the provider's title tooltip shows that one.
//
// A web view would draw a `title` as a tooltip of its own: WebKitGTK puts it in a window of the
// desktop over the page, where it takes the clicks meant for the controls and menus under it,
// outlives the press on its control and keeps the text it was opened with. The window switches
// that tooltip off, and the title tooltip is drawn by the page instead, under the same rules as the
// widget: it never takes a pointer event, it goes once its control is pressed or a key is typed
// (which is how a menu or a sheet opens) and does not come back until the pointer reaches another
// control, and it shows the control's title as it is now. It only reads titles: page code, the
// accessibility tree and anything that looks controls up by their title find each one where the
// page put it, during a mouse move too.
import * as Primitive from "@radix-ui/react-tooltip";
import { useEffect, useLayoutEffect, useRef, useState, type ComponentProps } from "react";
import { createPortal } from "react-dom";

import { cn } from "../../lib/utils";

/** How long the pointer rests on a titled control before its title shows. */
export const TITLE_TOOLTIP_DELAY_MS = 500;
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

interface Shown {
  control: Element;
  label: string;
}

/** The element whose title shows for `target`: the nearest one with a title. */
function titledControl(target: EventTarget | null): Element | null {
  const start = target instanceof Element ? target : null;
  return start?.closest("[title]") ?? null;
}

function TitleTooltip() {
  const [shown, setShown] = useState<Shown | null>(null);

  useEffect(() => {
    // The titled control under the pointer, and whether a press or a key has put its tooltip away.
    let current: Element | null = null;
    let putAway = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const follow = new MutationObserver(() => {
      if (!current?.isConnected) return reach(null);
      const label = current.getAttribute("title");
      if (!label) return putAwayNow();
      setShown((before) => (before && before.label !== label ? { control: before.control, label } : before));
    });

    const hide = () => {
      clearTimeout(timer);
      follow.disconnect();
      setShown(null);
    };
    const show = () => {
      const label = current && !putAway ? current.getAttribute("title") : null;
      if (!current || !label) return;
      // The label follows the title, and the tooltip goes with its control.
      follow.observe(current, { attributes: true, attributeFilter: ["title"] });
      follow.observe(document.body, { childList: true, subtree: true });
      setShown({ control: current, label });
    };
    const reach = (control: Element | null) => {
      if (control === current) return;
      hide();
      current = control;
      putAway = false;
      if (control) timer = setTimeout(show, TITLE_TOOLTIP_DELAY_MS);
    };
    const putAwayNow = () => {
      putAway = true;
      hide();
    };

    const onMouseMove = (event: MouseEvent) => {
      reach(titledControl(event.target));
      // Dragging over controls shows none of their tooltips.
      if (event.buttons !== 0) putAwayNow();
    };
    const onMouseOver = (event: MouseEvent) => reach(titledControl(event.target));
    const onMouseOut = (event: MouseEvent) => {
      if (event.relatedTarget === null) reach(null);
    };
    const listeners: [EventTarget, string, EventListener][] = [
      [window, "mousemove", onMouseMove as EventListener],
      [window, "mouseover", onMouseOver as EventListener],
      [window, "mouseout", onMouseOut as EventListener],
      [window, "pointerdown", putAwayNow],
      [window, "keydown", putAwayNow],
      [window, "wheel", putAwayNow],
      [window, "scroll", putAwayNow],
      [window, "blur", putAwayNow],
    ];
    for (const [target, name, listener] of listeners) target.addEventListener(name, listener, { capture: true, passive: true });
    return () => {
      for (const [target, name, listener] of listeners) target.removeEventListener(name, listener, { capture: true });
      clearTimeout(timer);
      follow.disconnect();
    };
  }, []);

  return shown ? <TitleTooltipPanel control={shown.control} label={shown.label} /> : null;
}

// Below the control and centred on it, above it where the window has no room below, and always
// inside the window.
function TitleTooltipPanel({ control, label }: Shown) {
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
