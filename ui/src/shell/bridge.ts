// The shell's bridge and the page's four ways over it: invoke, listen, the progress channel and the
// window title. The shell injects the bridge as `window.__SHELL_INTERNALS__` before any page script
// runs; its presence is how the page knows it runs inside the program. Only this folder calls these:
// the rest of the page reaches the core through the named operations beside it (operations.ts), so
// tests (and a plain browser) only have to stand in for one object.
//
// Outside the shell nothing here throws: `invoke` rejects with a text, `listen` resolves to an
// unlisten that does nothing (no core, so no event will ever come), `setWindowTitle` resolves, and
// the page runs on local storage.

/** What a listener receives: the event's name, the listener's id and the core's payload. */
export interface EventMessage<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

/** A callback the shell posts messages to in order; it travels in arguments as its id. */
export interface Channel<T = unknown> {
  onmessage: (message: T) => void;
  toJSON(): unknown;
}

export interface ShellBridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, callback: (message: EventMessage) => void): Promise<() => Promise<unknown>>;
  setTitle(title: string): Promise<unknown>;
  Channel: new (onmessage?: (message: unknown) => void) => Channel;
}

declare global {
  interface Window {
    __SHELL_INTERNALS__?: ShellBridge;
  }
}

/** The text a call rejects with when the page runs outside the program. */
export const NOT_IN_SHELL = "not running inside the Keltrin shell";

function bridge(): ShellBridge | undefined {
  return typeof window === "undefined" ? undefined : window.__SHELL_INTERNALS__;
}

/** Whether the page runs inside the desktop shell (its bridge is present). */
export function isInShell(): boolean {
  return !!bridge();
}

/**
 * Calls a core command by its bare name ("save_script") or a plugin operation as
 * "plugin:<name>|<op>". Resolves with the reply's value; rejects with the shell's error value
 * unchanged (core errors are plain texts).
 */
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const shell = bridge();
  if (!shell) return Promise.reject(NOT_IN_SHELL);
  try {
    return shell.invoke(cmd, args) as Promise<T>;
  } catch (error) {
    return Promise.reject(error);
  }
}

/** Unsubscribes a listener; safe to call more than once. */
export type Unlisten = () => void;

/**
 * Subscribes to a named core event. Resolves to the function that ends the subscription once the
 * shell has registered it; rejects when the shell refuses.
 */
export async function listen<T = unknown>(event: string, handler: (message: EventMessage<T>) => void): Promise<Unlisten> {
  const shell = bridge();
  if (!shell) return () => {};
  const stop = await shell.listen(event, handler as (message: EventMessage) => void);
  let stopped = false;
  return () => {
    if (stopped) return;
    stopped = true;
    // The shell forgets the page's callback at once; its reply carries nothing the page needs.
    Promise.resolve()
      .then(stop)
      .catch(() => {});
  };
}

/** Sets the native window's title; resolves also outside the shell. */
export async function setWindowTitle(title: string): Promise<void> {
  const shell = bridge();
  if (!shell) return;
  await shell.setTitle(title);
}

/**
 * A channel for operations that report progress (the updater's download). Outside the shell it is
 * a plain object that never receives anything.
 */
export function createChannel<T>(onmessage: (message: T) => void): Channel<T> {
  const shell = bridge();
  if (shell) return new shell.Channel(onmessage as (message: unknown) => void) as Channel<T>;
  return { onmessage, toJSON: () => null };
}
