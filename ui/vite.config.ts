import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { defineConfig, type Plugin } from "vitest/config";

// The shell replaces this placeholder with its fresh nonce in every <script> element it serves.
const SCRIPT_NONCE_PLACEHOLDER = "__KELTRIN_SCRIPT_NONCE__";

// The analytics host and site identifier are build settings of the program (the CMake cache
// variables KELTRIN_ANALYTICS_DOMAIN_A and KELTRIN_ANALYTICS_SITE_ID), the same ones its security
// policy admits; the CMake build hands them over in the environment. A page built on its own gets
// the same placeholder values the program's build starts from.
const analyticsDomain = process.env.KELTRIN_ANALYTICS_DOMAIN_A || "analytics-a.example.invalid";
const analyticsSiteId = process.env.KELTRIN_ANALYTICS_SITE_ID || "placeholder-site-id";

function analyticsScript(): Plugin {
  return {
    name: "keltrin-analytics-script",
    transformIndexHtml: {
      order: "pre",
      handler: (html) =>
        html
          .replace("%KELTRIN_ANALYTICS_SCRIPT%", `https://scripts.${analyticsDomain}/script.js`)
          .replace("%KELTRIN_ANALYTICS_SITE_ID%", analyticsSiteId),
    },
  };
}

// Vite writes the nonce placeholder into every script, stylesheet link and a <meta property="csp-nonce">
// of the page, but the shell fills it in only in script elements. Stylesheet files need no nonce
// (the policy admits 'self'), and the meta would carry the literal placeholder into the page, so
// both lose it; the widgets read the nonce from the module script instead.
function nonceOnScriptsOnly(): Plugin {
  return {
    name: "keltrin-nonce-on-scripts-only",
    enforce: "post",
    // The emitted page as written, after every tag has been added.
    generateBundle(_options, bundle) {
      const page = bundle["index.html"];
      if (!page || page.type !== "asset") return;
      page.source = String(page.source)
        .replace(/\s*<meta property="csp-nonce"[^>]*>/g, "")
        .replace(/<link\b[^>]*>/g, (tag) => tag.replace(` nonce="${SCRIPT_NONCE_PLACEHOLDER}"`, ""));
    },
  };
}

// sonner writes its stylesheet into a <style> element when its module loads, which the served
// policy blocks; its shipped stylesheet is imported instead (styles/index.css). The build fails if
// a new release changes the function, so the insertion cannot come back unnoticed.
function sonnerWithoutStyleInsertion(): Plugin {
  const marker = "function __insertCSS(code) {";
  return {
    name: "keltrin-sonner-without-style-insertion",
    enforce: "pre",
    transform(code, id) {
      if (!/[\\/]sonner[\\/]dist[\\/]index\.m?js$/.test(id)) return null;
      if (!code.includes(marker)) this.error(`sonner no longer defines ${marker}`);
      return { code: code.replace(marker, `${marker}\n  return;`), map: null };
    },
  };
}

export default defineConfig({
  plugins: [analyticsScript(), nonceOnScriptsOnly(), sonnerWithoutStyleInsertion(), react(), tailwindcss()],
  html: { cspNonce: SCRIPT_NONCE_PLACEHOLDER },
  // The development server the program loads from in a development build.
  server: { port: 1420, strictPort: true, host: "127.0.0.1" },
  build: { target: "es2022", chunkSizeWarningLimit: 1024 },
  test: {
    environment: "happy-dom",
    include: ["src/**/*.test.{ts,tsx}"],
    restoreMocks: true,
    setupFiles: ["src/test/setup.ts"],
  },
});
