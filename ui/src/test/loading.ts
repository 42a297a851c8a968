// What loading a module does to the page beyond defining its exports.
import { vi } from "vitest";

/**
 * Loads modules afresh (none of them cached from earlier) through `load` and returns the calls made
 * meanwhile to `window.addEventListener` and to local storage's `getItem`.
 */
export async function loadAfresh(load: () => Promise<unknown>): Promise<{ listeners: unknown[][]; reads: unknown[][] }> {
  vi.resetModules();
  const listen = vi.spyOn(window, "addEventListener");
  // On local storage itself: the test page hands out a bound copy of a method from its first use on,
  // so a spy on Storage.prototype misses every read after that.
  const read = vi.spyOn(localStorage, "getItem");
  try {
    await load();
    return { listeners: [...listen.mock.calls], reads: [...read.mock.calls] };
  } finally {
    listen.mockRestore();
    read.mockRestore();
  }
}
