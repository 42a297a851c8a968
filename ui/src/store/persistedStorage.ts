// Local storage as the store's persisted form, {"state":{…},"version":0} under one key. Only a
// parsable value of version 0 is read back (zustand on its own would take a value without a
// numeric version as current and log on another version); anything else reads as nothing, and the
// next change overwrites it.
//
// Writes come in two kinds, chosen by the length of the last stored text:
// - short: written at the change (`formWriter`), so whoever reads the entry right after a change
//   sees it;
// - long: coalesced and written in idle time (`deferredWriter`). Writing out the whole state costs
//   about a millisecond per 30,000 characters (the text, then local storage's own copy), all on the
//   page's one thread: on a macro of thousands of actions every palette click and drag step would
//   pay several milliseconds before its row could be drawn.
import type { PersistStorage, StorageValue } from "zustand/middleware";

import { isRecord } from "../records";
import type { Script } from "../types";

export const STORE_VERSION = 0;

/** A stored text from this length on is written in idle time instead of at the change. */
export const DEFER_WRITE_FROM_CHARS = 50_000;
/** The longest a deferred write waits for an idle period long enough for it. */
export const DEFERRED_WRITE_MAX_MS = 1000;
/** How long after the last change a deferred write keeps out of the way: two frames. */
export const DEFERRED_WRITE_QUIET_MS = 34;

/** What the persisted form needs to know of the state: the open macro, whose actions it may leave out. */
type PersistedState = { activeScript: Script };

interface FormWriter<S> {
  /** Writes the form of `state` under `name` at once; a failure is logged and leaves what was stored. */
  write: (name: string, state: S) => void;
  /** The length of the whole form at the last write (or read), which decides how later writes are timed. */
  lastLength: number;
  /** How long the last write took, in milliseconds. */
  lastWriteMs: number;
}

/**
 * The write itself. When local storage has no room for the whole form (a macro of a hundred
 * thousand actions is larger than it allows), the form is written without the open macro's
 * actions, so that the hotkeys, the armed flag, the view and the sound setting still survive; the
 * next start then opens the default macro in the editor. `onLeftOut` is called when that begins,
 * again only after a whole form has been written since.
 */
function formWriter<S extends PersistedState>(storage: () => Storage, onLeftOut: () => void): FormWriter<S> {
  let leftOut = false;
  const writer: FormWriter<S> = {
    lastLength: 0,
    lastWriteMs: 0,
    write(name, state) {
      // Another failure leaves the in-memory store changed; the next change tries again.
      try {
        const started = performance.now();
        const text = JSON.stringify({ state, version: STORE_VERSION });
        // The length of the whole form decides how later writes are timed, written or not.
        writer.lastLength = text.length;
        try {
          storage().setItem(name, text);
          leftOut = false;
        } catch (error) {
          if (!isQuotaError(error)) throw error;
          const { actions: _dropped, ...macro } = state.activeScript;
          storage().setItem(name, JSON.stringify({ state: { ...state, activeScript: macro }, version: STORE_VERSION }));
          if (!leftOut) {
            leftOut = true;
            onLeftOut();
          }
        }
        writer.lastWriteMs = performance.now() - started;
      } catch (error) {
        console.error("[store] Failed to persist the UI state:", error);
      }
    },
  };
  return writer;
}

// Browsers name the error of a full local storage differently.
function isQuotaError(error: unknown): boolean {
  const name = (error as { name?: unknown } | null)?.name;
  return name === "QuotaExceededError" || name === "NS_ERROR_DOM_QUOTA_REACHED";
}

interface DeferredWriter<S> {
  /** Keeps `state` as the one to write, in place of any pending one, and schedules the write. */
  put: (name: string, state: S) => void;
  /** Writes a pending state at once. */
  flush: () => void;
  /** Forgets a pending state unwritten. */
  drop: () => void;
}

/**
 * The coalesced write of a long state: a change only keeps the newest state, and the write follows
 * once the change has been drawn (two frames without a further change) in an idle period long
 * enough for the previous write, at most `DEFERRED_WRITE_MAX_MS` after the first change; changes in
 * between are one write. The page being hidden or left (`visibilitychange`, `pagehide`) writes a
 * pending state at once.
 */
function deferredWriter<S>(write: (name: string, state: S) => void, lastWriteMs: () => number): DeferredWriter<S> {
  let pending: { name: string; state: S } | null = null;
  let cancel: (() => void) | null = null;
  let changedAt = 0;

  const drop = () => {
    cancel?.();
    cancel = null;
    pending = null;
  };
  const flush = () => {
    const due = pending;
    drop();
    if (due) write(due.name, due.state);
  };
  const quiet = () => performance.now() - changedAt >= DEFERRED_WRITE_QUIET_MS;

  const schedule = () => {
    if (cancel) return;
    if (typeof window === "undefined") return flush();
    const deadline = performance.now() + DEFERRED_WRITE_MAX_MS;
    const idle = window as IdleWindow;
    const fits = (period: IdleDeadline) => quiet() && period.timeRemaining() >= lastWriteMs();
    if (idle.requestIdleCallback && idle.cancelIdleCallback) {
      cancel = whenIdle(idle.requestIdleCallback.bind(idle), idle.cancelIdleCallback.bind(idle), deadline, fits, flush);
    } else {
      cancel = afterFrames(quiet, flush);
    }
  };

  if (typeof window !== "undefined") {
    window.addEventListener("pagehide", flush);
    document.addEventListener("visibilitychange", () => {
      if (document.visibilityState === "hidden") flush();
    });
  }

  return {
    put(name, state) {
      pending = { name, state };
      changedAt = performance.now();
      schedule();
    },
    flush,
    drop,
  };
}

type IdleWindow = Window & {
  requestIdleCallback?: (callback: (deadline: IdleDeadline) => void, options?: { timeout: number }) => number;
  cancelIdleCallback?: (handle: number) => void;
};

/**
 * Runs `run` in the first idle period that `fits`, or at `deadline` when none does; returns the
 * cancel. Written in the frames of a change, or in an idle period too short for it, the write would
 * hold up the next frame.
 */
function whenIdle(
  requestIdle: NonNullable<IdleWindow["requestIdleCallback"]>,
  cancelIdle: NonNullable<IdleWindow["cancelIdleCallback"]>,
  deadline: number,
  fits: (period: IdleDeadline) => boolean,
  run: () => void,
): () => void {
  let handle = 0;
  const wait = () => {
    handle = requestIdle(
      (period) => {
        if (fits(period) || period.didTimeout || performance.now() >= deadline) run();
        else wait();
      },
      { timeout: Math.max(0, deadline - performance.now()) },
    );
  };
  wait();
  return () => cancelIdle(handle);
}

/**
 * Without idle callbacks (WebKit): runs `run` right after the first frame drawn once `quiet`
 * holds, and no later than `DEFERRED_WRITE_MAX_MS` when no frame comes (a hidden window still takes
 * the armed flag from its hotkey); returns the cancel.
 */
function afterFrames(quiet: () => boolean, run: () => void): () => void {
  let frame = 0;
  let afterFrame: ReturnType<typeof setTimeout> | undefined;
  const nextFrame = () => {
    frame = requestAnimationFrame(() => {
      afterFrame = setTimeout(() => (quiet() ? run() : nextFrame()), 0);
    });
  };
  nextFrame();
  const latest = setTimeout(run, DEFERRED_WRITE_MAX_MS);
  return () => {
    cancelAnimationFrame(frame);
    clearTimeout(afterFrame);
    clearTimeout(latest);
  };
}

/**
 * The persisted form over `storage`: a short state written at the change, a long one in idle time;
 * a read first writes a pending state.
 */
export function persistedStorage<S extends PersistedState>(storage: () => Storage, onLeftOut: () => void = () => {}): PersistStorage<S> {
  const form = formWriter<S>(storage, onLeftOut);
  const deferred = deferredWriter<S>(form.write, () => form.lastWriteMs);

  return {
    getItem(name) {
      deferred.flush();
      let parsed: unknown;
      let length: number;
      try {
        const text = storage().getItem(name);
        if (text === null) return null;
        length = text.length;
        parsed = JSON.parse(text);
      } catch {
        return null;
      }
      if (!isRecord(parsed) || parsed.version !== STORE_VERSION) return null;
      // The restored state is what the next write writes out, about as long.
      form.lastLength = length;
      return { state: parsed.state as S, version: STORE_VERSION };
    },
    setItem(name, value: StorageValue<S>) {
      if (form.lastLength < DEFER_WRITE_FROM_CHARS) {
        deferred.drop();
        form.write(name, value.state);
      } else {
        deferred.put(name, value.state);
      }
    },
    removeItem(name) {
      deferred.drop();
      storage().removeItem(name);
    },
  };
}
