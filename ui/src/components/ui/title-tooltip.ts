// What the title tooltip shows and when, apart from how it is drawn: every control that names its
// tooltip in its `title` gets it shown once the pointer has rested on it. It reads titles and never
// changes one, so page code, the accessibility tree and anything that looks controls up by their
// title find each title where the page put it, during a mouse move too.
//
// The rules: the tooltip shows the title of the nearest titled element from the one under the
// pointer outwards; it goes once its control is pressed, a key is typed (which is how a menu or a
// sheet opens), the wheel turns, the page scrolls, the window loses the focus or a button is held
// while the pointer moves, and it does not come back until the pointer reaches another control; it
// follows its control's title as it is now, and goes with the title or with the control.

/** How long the pointer rests on a titled control before its title shows. */
export const TITLE_TOOLTIP_DELAY_MS = 500;

/** A title on show: the control it belongs to, and its text. */
export interface ShownTitle {
  control: Element;
  label: string;
}

/** The element whose title shows for `target`: the nearest one with a title. */
function titledControl(target: EventTarget | null): Element | null {
  const start = target instanceof Element ? target : null;
  return start?.closest("[title]") ?? null;
}

/**
 * Follows the pointer over `view`'s document from now on and calls `onChange` with the title to show,
 * or null once none is to show; it is called only when that changes. Returns the function that stops
 * following (it calls `onChange` no more).
 */
export function followTitles(
  view: Window,
  onChange: (shown: ShownTitle | null) => void,
  delayMs: number = TITLE_TOOLTIP_DELAY_MS,
): () => void {
  // The titled control under the pointer, and whether a press or a key has put its tooltip away.
  let current: Element | null = null;
  let putAway = false;
  let shown: ShownTitle | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;

  const change = (next: ShownTitle | null) => {
    if (next === shown) return;
    shown = next;
    onChange(next);
  };
  const follow = new MutationObserver(() => {
    if (!current?.isConnected) return reach(null);
    const label = current.getAttribute("title");
    if (!label) return putAwayNow();
    if (shown && shown.label !== label) change({ control: shown.control, label });
  });

  const hide = () => {
    clearTimeout(timer);
    follow.disconnect();
    change(null);
  };
  const show = () => {
    const label = current && !putAway ? current.getAttribute("title") : null;
    if (!current || !label) return;
    // The label follows the title, and the tooltip goes with its control.
    follow.observe(current, { attributes: true, attributeFilter: ["title"] });
    follow.observe(view.document.body, { childList: true, subtree: true });
    change({ control: current, label });
  };
  const reach = (control: Element | null) => {
    if (control === current) return;
    hide();
    current = control;
    putAway = false;
    if (control) timer = setTimeout(show, delayMs);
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
  const listeners: [string, EventListener][] = [
    ["mousemove", onMouseMove as EventListener],
    ["mouseover", onMouseOver as EventListener],
    ["mouseout", onMouseOut as EventListener],
    ["pointerdown", putAwayNow],
    ["keydown", putAwayNow],
    ["wheel", putAwayNow],
    ["scroll", putAwayNow],
    ["blur", putAwayNow],
  ];
  for (const [name, listener] of listeners) view.addEventListener(name, listener, { capture: true, passive: true });
  return () => {
    for (const [name, listener] of listeners) view.removeEventListener(name, listener, { capture: true });
    clearTimeout(timer);
    follow.disconnect();
  };
}
