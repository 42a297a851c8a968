// Draws the bundle icons that the program's configuration names (config/icons/) from the logo mark
// (public/icon.svg): PNGs rendered by Chromium, the .ico by ImageMagick, the .icns written here
// (PNG entries only). Run it after changing the mark: node scripts/make-icons.mjs
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

import { chromium } from "playwright-core";

const ui = join(dirname(fileURLToPath(import.meta.url)), "..");
const out = join(ui, "..", "config", "icons");
const svg = readFileSync(join(ui, "public", "icon.svg"), "utf8");

const browser = await chromium.launch({ executablePath: process.env.KELTRIN_CHROMIUM ?? "/usr/bin/chromium", args: ["--no-sandbox"] });
const page = await browser.newPage();
async function render(size) {
  await page.setViewportSize({ width: size, height: size });
  const sized = svg.replace(/width="\d+" height="\d+"/, `width="${size}" height="${size}"`);
  await page.setContent(`<html><body style="margin:0">${sized}</body></html>`);
  return page.locator("svg").screenshot({ omitBackground: true });
}
mkdirSync(out, { recursive: true });
const png = {};
for (const size of [16, 32, 48, 128, 256]) png[size] = await render(size);
await browser.close();

writeFileSync(join(out, "32x32.png"), png[32]);
writeFileSync(join(out, "128x128.png"), png[128]);
writeFileSync(join(out, "128x128@2x.png"), png[256]);

const parts = [16, 32, 48, 256].map((size) => {
  const file = join(out, `.${size}.png`);
  writeFileSync(file, png[size]);
  return file;
});
execFileSync("convert", [...parts, join(out, "icon.ico")]);
execFileSync("rm", parts);

// icns: "icns", total length, then entries of type, length (with its 8-byte head) and PNG data.
const entries = [
  ["icp5", png[32]],
  ["ic07", png[128]],
  ["ic08", png[256]],
].map(([type, data]) => {
  const head = Buffer.alloc(8);
  head.write(type, 0, "ascii");
  head.writeUInt32BE(data.length + 8, 4);
  return Buffer.concat([head, data]);
});
const body = Buffer.concat(entries);
const head = Buffer.alloc(8);
head.write("icns", 0, "ascii");
head.writeUInt32BE(body.length + 8, 4);
writeFileSync(join(out, "icon.icns"), Buffer.concat([head, body]));
