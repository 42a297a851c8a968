import { useEffect, useEffectEvent, useState, type DependencyList } from "react";

import { listen } from "./bridge";

/**
 * Subscribes the component to a named core event and calls the latest `handler` with each
 * event's payload. Subscribes again when `name` or a dependency changes; unsubscribes when the
 * component goes away, also when that happens before the subscription has completed (it is ended
 * as soon as it completes, and nothing it delivers is handled).
 */
export function useNativeEvent<T = unknown>(name: string, handler: (payload: T) => void, deps: DependencyList = []): void {
  const onPayload = useEffectEvent(handler);
  const depsChanges = useChangeCount(deps);

  useEffect(() => {
    let live = true;
    let stop: (() => void) | undefined;
    listen<T>(name, (message) => {
      if (live) onPayload(message.payload);
    }).then(
      (unlisten) => {
        if (live) stop = unlisten;
        else unlisten();
      },
      (error) => {
        console.error(`[native-event] Failed to subscribe to "${name}":`, error);
      },
    );
    return () => {
      live = false;
      stop?.();
    };
  }, [name, depsChanges]);
}

/**
 * How often `deps` has changed since the component was first shown: an element that is not the
 * same value (`Object.is`) as before. A fresh list with the same elements is no change. Like an
 * effect's dependency list, it has the same length on every render.
 */
function useChangeCount(deps: DependencyList): number {
  const [seen, setSeen] = useState({ deps, count: 0 });
  const same = seen.deps.length === deps.length && seen.deps.every((dep, i) => Object.is(dep, deps[i]));
  // Updating state while rendering makes React drop this render and run it again at once with the
  // new count, before anything is committed: no effect sees the stale one.
  if (!same) setSeen({ deps, count: seen.count + 1 });
  return seen.count;
}

/**
 * Calls `handler` on each `toggle-active` event: the core saw the toggle combination pressed (the
 * event carries no payload).
 */
export function useToggleActiveEvent(handler: () => void): void {
  useNativeEvent<null>("toggle-active", () => handler());
}
