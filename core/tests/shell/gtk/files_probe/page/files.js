// Two clicks on the page (a user's gesture, which the file input needs). Each exports a file under
// the same name through the page's own download (ui/src/lib/download.js, served beside this file);
// the second then opens the file chooser and writes the picked file's name and text into the window
// title, where the test reads it with xdotool.
import { downloadJson } from "./download.js";

const bridge = window.__SHELL_INTERNALS__;
const report = (text) => bridge.setTitle("files | " + text);

const exports = ['{\n  "name": "Grüße ✓",\n  "n": 1\n}', '{\n  "name": "second",\n  "n": 2\n}'];
let clicks = 0;

document.getElementById("go").addEventListener("click", () => {
  clicks += 1;
  if (clicks > exports.length) return;
  downloadJson("My_Macro__1.json", exports[clicks - 1]);
  if (clicks < exports.length) return report("exported " + clicks);
  const input = document.createElement("input");
  input.type = "file";
  input.accept = ".json";
  input.hidden = true;
  input.addEventListener("change", async () => {
    const file = input.files[0];
    await report(file ? "picked " + file.name + "=" + JSON.stringify(await file.text()) : "picked nothing");
  });
  input.addEventListener("cancel", () => report("cancelled"));
  document.body.appendChild(input);
  input.click();
  report("chooser");
});
report("ready");
