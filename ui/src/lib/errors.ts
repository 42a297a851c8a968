// The one way the page turns a failure into text. The shell and the core reject with plain texts;
// the page's own code and the browser throw `Error`s; anything else can reach a catch as well.

/**
 * The message a failure carries itself: the `message` of an object (an `Error`'s, say) when it is a
 * text that says something, else undefined. A plain text carries none, so a caller that shows its
 * own words for a failure without a message of its own shows them for a plain text too.
 */
export function errorMessage(error: unknown): string | undefined {
  if (typeof error !== "object" || error === null || !("message" in error)) return undefined;
  const message = (error as { message: unknown }).message;
  return typeof message === "string" && message.trim() !== "" ? message : undefined;
}

/** The text of a failure: a text as it is, else the message it carries, else its plain form. */
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  return errorMessage(error) ?? String(error);
}
