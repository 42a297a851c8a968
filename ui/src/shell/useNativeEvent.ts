import { useEffect, useRef, type DependencyList } from "react";

import { listen } from "./bridge";

/**
 * Subscribes the component to a named core event and calls the latest `handler` with each
 * event's payload. Subscribes again when `name` or a dependency changes; unsubscribes when the
 * component goes away, also when that happens before the subscription has completed (it is ended
 * as soon as it completes, and nothing it delivers is handled).
 */
export function useNativeEvent<T = unknown>(name: string, handler: (payload: T) => void, deps: DependencyList = []): void {
  const latest = useRef(handler);
  latest.current = handler;

  useEffect(() => {
    let live = true;
    let stop: (() => void) | undefined;
    listen<T>(name, (message) => {
      if (live) latest.current(message.payload);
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
  }, [name, ...deps]);
}

/**
 * Calls `handler` on each `toggle-active` event: the core saw the toggle combination pressed (the
 * event carries no payload).
 */
export function useToggleActiveEvent(handler: () => void): void {
  useNativeEvent<null>("toggle-active", () => handler());
}
