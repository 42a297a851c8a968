import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import { App } from "./App";
import { installStyleNonce } from "./components/ui/nonce";
import { scheduleLegacyMigration } from "./repository";
import "./styles/index.css";

// Before anything renders: the widgets' style elements need the page's nonce, and the store has been
// restored from local storage when its module loaded. The legacy migration runs a second after the
// page's code has loaded.
scheduleLegacyMigration();
installStyleNonce();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
