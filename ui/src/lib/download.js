// A JSON text offered as a file download: a hidden link to a blob of it, named for the file, clicked
// once. Plain JavaScript (its types in download.d.ts), so that the window's tests serve this very
// file in a page of their own and see the window take the page's downloads as the page makes them.

/** Offers `text` as a download of the file `file` (type application/json). */
export function downloadJson(file, text) {
  const url = URL.createObjectURL(new Blob([text], { type: "application/json" }));
  try {
    const link = document.createElement("a");
    link.href = url;
    link.download = file;
    link.hidden = true;
    document.body.appendChild(link);
    link.click();
    link.remove();
  } finally {
    URL.revokeObjectURL(url);
  }
}
