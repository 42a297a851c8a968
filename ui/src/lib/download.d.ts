/** Offers `text` as a download of the file `file` (type application/json). */
export function downloadJson(file: string, text: string): void;
