// A stand-in of the shell's bridge for unit tests: records every invoke and answers through a
// per-test function; listen resolves when the test says so.
import { vi } from "vitest";

import type { EventMessage, ShellBridge } from "../shell";

export type Answer = (cmd: string, args: Record<string, unknown>) => unknown;

export interface FakeBridge {
  calls: { cmd: string; args: Record<string, unknown> }[];
  /** Delivers an event to every live listener of `event`. */
  emit(event: string, payload: unknown): void;
  /** Completes the pending listen calls (they wait until this is called when `holdListen` is set). */
  releaseListens(): void;
  unlistened: string[];
}

export function installFakeBridge(answer: Answer = () => null, { holdListen = false } = {}): FakeBridge {
  const listeners = new Map<number, { event: string; callback: (message: EventMessage) => void }>();
  const held: (() => void)[] = [];
  let next = 1;
  const fake: FakeBridge = {
    calls: [],
    unlistened: [],
    emit(event, payload) {
      for (const [id, listener] of listeners) if (listener.event === event) listener.callback({ event, id, payload });
    },
    releaseListens() {
      while (held.length) held.shift()!();
    },
  };
  const bridge: ShellBridge = {
    invoke: vi.fn(async (cmd: string, args: Record<string, unknown> = {}) => {
      fake.calls.push({ cmd, args: structuredClone(args) });
      return answer(cmd, args);
    }),
    listen: (event, callback) =>
      new Promise((resolve, reject) => {
        const finish = () => {
          try {
            answer("plugin:event|listen", { event });
          } catch (error) {
            reject(error);
            return;
          }
          const id = next++;
          listeners.set(id, { event, callback });
          resolve(async () => {
            listeners.delete(id);
            fake.unlistened.push(event);
          });
        };
        if (holdListen) held.push(finish);
        else queueMicrotask(finish);
      }),
    setTitle: async (title) => {
      fake.calls.push({ cmd: "plugin:window|set_title", args: { label: "main", value: title } });
      return null;
    },
    // The callback is kept out of the instance's own members, so the copy of a call's arguments in
    // `calls` can hold a channel (a copy cannot hold a function): it shows there as its id, much as
    // the shell receives it.
    Channel: class {
      id = 0;
      #onmessage: (message: unknown) => void;
      constructor(onmessage: (message: unknown) => void = () => {}) {
        this.#onmessage = onmessage;
      }
      get onmessage() {
        return this.#onmessage;
      }
      set onmessage(onmessage) {
        this.#onmessage = onmessage;
      }
      toJSON() {
        return this.id;
      }
    },
  };
  Object.defineProperty(window, "__SHELL_INTERNALS__", { value: bridge, configurable: true, writable: true });
  return fake;
}

export function removeFakeBridge(): void {
  delete (window as { __SHELL_INTERNALS__?: ShellBridge }).__SHELL_INTERNALS__;
}

/** Lets every queued promise callback run. */
export const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
