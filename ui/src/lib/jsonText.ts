// Whether two values would be written as the same JSON text, without writing them out.
//
// The page compares whole macros by their JSON text (the native sync on every render, the undo
// history on every change). The store never changes a value in place: an edit builds new objects
// along the path it changed and shares everything else. So the comparison walks both values and
// takes a shared object as equal at once; only what an edit touched is looked at, instead of
// writing out thousands of actions twice per change.

function isPlainData(value: object): boolean {
  return typeof (value as { toJSON?: unknown }).toJSON !== "function";
}

// What JSON leaves out of an object, and writes as null inside an array.
function omitted(value: unknown): boolean {
  return value === undefined || typeof value === "function" || typeof value === "symbol";
}

export function sameJsonText(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null || !isPlainData(a) || !isPlainData(b)) {
    return JSON.stringify(a) === JSON.stringify(b);
  }
  if (Array.isArray(a) || Array.isArray(b)) {
    if (!Array.isArray(a) || !Array.isArray(b) || a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) {
      const x = omitted(a[i]) ? null : a[i];
      const y = omitted(b[i]) ? null : b[i];
      if (!sameJsonText(x, y)) return false;
    }
    return true;
  }
  const keysA = Object.keys(a).filter((key) => !omitted((a as Record<string, unknown>)[key]));
  const keysB = Object.keys(b).filter((key) => !omitted((b as Record<string, unknown>)[key]));
  if (keysA.length !== keysB.length) return false;
  for (let i = 0; i < keysA.length; i++) {
    if (keysA[i] !== keysB[i]) return false;
    if (!sameJsonText((a as Record<string, unknown>)[keysA[i]], (b as Record<string, unknown>)[keysB[i]])) return false;
  }
  return true;
}
