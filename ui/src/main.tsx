import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import { App } from "./App";
import { installStyleNonce } from "./components/ui/nonce";
import { scheduleLegacyMigration } from "./repository";
import { startStore } from "./store";
import "./styles/index.css";

// Before anything renders: the store is restored from local storage (and starts writing it back
// after changes), and the widgets' style elements need the page's nonce. The legacy migration runs
// a second after the page's code has loaded.
startStore();
scheduleLegacyMigration();
installStyleNonce();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
