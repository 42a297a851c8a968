// The update flow's pure parts: the status the view shows, the error texts and the download's
// progress count. useUpdateFlow runs the flow over the updater's operations in the shell module.
import { errorText } from "../lib/errors";
import type { DownloadEvent, UpdateHandle } from "../shell";

/**
 * Where the update flow stands while the settings view is shown. An offered update's version and
 * handle are kept while it downloads; `progress` is the download's percentage.
 */
export type UpdateStatus =
  | { state: "idle" }
  | { state: "checking" }
  | { state: "available"; version: string; update: UpdateHandle }
  | { state: "downloading"; version: string; update: UpdateHandle; progress: number }
  | { state: "uptodate" }
  | { state: "error"; error: string };

const REINSTALL_HINT = ". Please reinstall the app manually from the latest release.";

/** The error's text, with the reinstall hint when the package's signature did not verify. */
export function formatUpdateError(error: unknown): string {
  const text = errorText(error);
  return text.toLowerCase().includes("signature verification failed") ? text + REINSTALL_HINT : text;
}

/**
 * Counts the bytes of one download. `apply` takes each channel message in turn and returns the
 * progress to show, or undefined when the message leaves it as it is (no length known, or zero).
 */
export class DownloadProgress {
  private received = 0;
  private length: number | undefined;

  apply(message: DownloadEvent): number | undefined {
    switch (message.event) {
      case "Started":
        this.length = message.data?.contentLength ?? undefined;
        console.log(`started downloading ${this.length} bytes`);
        return undefined;
      case "Progress":
        this.received += message.data.chunkLength;
        // Math.round rounds halves up, as the button's percentage should.
        return this.length ? Math.round((this.received / this.length) * 100) : undefined;
      case "Finished":
        console.log("download finished");
        return undefined;
    }
  }
}
