import { describe, expect, it, vi } from "vitest";

import type { DownloadEvent } from "../shell";
import { DownloadProgress, formatUpdateError } from "./update";

const HINT = ". Please reinstall the app manually from the latest release.";

describe("formatUpdateError", () => {
  it.each([
    ["a text as it is", "x", "x"],
    ["a blank message falls back to the plain form", { message: "  " }, "[object Object]"],
    ["a message kept untrimmed", { message: " m " }, " m "],
    ["an Error's message", new Error("e"), "e"],
    ["a message that is not a text", { message: 7 }, "[object Object]"],
    ["a number", 42, "42"],
    ["null", null, "null"],
    ["a signature failure in any case", "The Signature Verification FAILED here", "The Signature Verification FAILED here" + HINT],
    ["a signature failure as an Error", new Error("The signature verification failed"), "The signature verification failed" + HINT],
    ["a near miss gets no hint", "signature verification skipped", "signature verification skipped"],
  ])("%s", (_, error, formatted) => {
    expect(formatUpdateError(error)).toBe(formatted);
  });
});

describe("DownloadProgress", () => {
  const chunks = (n: number): DownloadEvent[] => Array.from({ length: n }, () => ({ event: "Progress", data: { chunkLength: 100 } }));
  it.each<[string, number | null | undefined, (number | undefined)[]]>([
    ["three chunks of 100 of 300", 300, [33, 67, 100]],
    ["no content length", undefined, [undefined, undefined, undefined]],
    ["a null content length", null, [undefined, undefined, undefined]],
    ["a content length of zero", 0, [undefined, undefined, undefined]],
    ["halves round up: 12.5 and 37.5", 800, [13, 25, 38]],
  ])("%s", (_, contentLength, expected) => {
    const log = vi.spyOn(console, "log").mockImplementation(() => {});
    const progress = new DownloadProgress();
    const started: DownloadEvent = contentLength === undefined ? { event: "Started", data: {} } : { event: "Started", data: { contentLength } };
    expect(progress.apply(started)).toBeUndefined();
    expect(chunks(3).map((m) => progress.apply(m))).toEqual(expected);
    expect(progress.apply({ event: "Finished" })).toBeUndefined();
    expect(log.mock.calls.map((c) => c[0])).toEqual([`started downloading ${contentLength ?? undefined} bytes`, "download finished"]);
    log.mockRestore();
  });
});
