// Tooltips. `Tooltip` with its trigger and content is the widget a control places itself; every
// other control names its tooltip in its `title`, and the provider's title tooltip shows that one.
//
// A web view draws a `title` as a tooltip of its own: WebKitGTK puts it in a window of the desktop
// over the page, where it takes the clicks meant for the controls and menus under it, outlives the
// press on its control and keeps the text it was opened with. The title tooltip is drawn by the
// page instead, under the same rules as the widget: it never takes a pointer event, it goes once
// its control is pressed or a key is typed (which is how a menu or a sheet opens) and does not come
// back until the pointer reaches another control, and it shows the control's title as it is now.
// The web view's own tooltip is kept from showing: the web view reads the title under the pointer
// straight after each mouse move has been dispatched, so the titles there are taken away while the
// move is dispatched and put back in the next task. Outside that moment every title stays where it
// is, for the accessibility tree and for anything that looks controls up by their title.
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

// Titles taken away for the web view's look at the element under the pointer, until the next task.
const takenTitles = new Map<Element, string>();
let restoreTimer: ReturnType<typeof setTimeout> | undefined;

function restoreTitles() {
  restoreTimer = undefined;
  // A title the page has set again meanwhile is the newer one.
  for (const [element, title] of takenTitles) if (!element.hasAttribute("title")) element.setAttribute("title", title);
  takenTitles.clear();
}

function titleOf(element: Element): string | null {
  return element.getAttribute("title") ?? takenTitles.get(element) ?? null;
}

/** The element whose title a web view would show for `target`: the nearest one with a title. */
function titledControl(target: EventTarget | null): Element | null {
  for (let element = target instanceof Element ? target : null; element; element = element.parentElement) {
    if (titleOf(element) !== null) return element;
  }
  return null;
}

// The web view shows the first title it meets from the element under the pointer outwards; with
// that one gone it would go on to the next, so every title on the way is taken.
function hideTitlesFromWebView(control: Element) {
  for (let element: Element | null = control; element; element = element.parentElement) {
    const title = element.getAttribute("title");
    if (title === null) continue;
    takenTitles.set(element, title);
    element.removeAttribute("title");
  }
  restoreTimer ??= setTimeout(restoreTitles, 0);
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
      const label = titleOf(current);
      if (!label) return putAwayNow();
      setShown((before) => (before && before.label !== label ? { control: before.control, label } : before));
    });

    const hide = () => {
      clearTimeout(timer);
      follow.disconnect();
      setShown(null);
    };
    const show = () => {
      const label = current && !putAway ? titleOf(current) : null;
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
      const control = titledControl(event.target);
      if (control) hideTitlesFromWebView(control);
      reach(control);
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
