// The nonce the shell wrote into the page's module script. Radix inserts a <style> element while a
// dialog, a modal menu or a select is open (scroll lock, hidden scroll bars); under the served
// policy those need this nonce. The property is read, not the attribute, which reads empty once
// parsed.
import { setNonce } from "get-nonce";

let pageNonce: string | undefined;

export function scriptNonce(): string | undefined {
  if (pageNonce === undefined && typeof document !== "undefined") {
    const script = document.querySelector<HTMLScriptElement>("script[nonce]");
    pageNonce = script?.nonce || undefined;
  }
  return pageNonce;
}

/** Hands the nonce to the widgets' style insertion; call once before the first render. */
export function installStyleNonce(): void {
  const nonce = scriptNonce();
  if (nonce) setNonce(nonce);
}
