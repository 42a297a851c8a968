import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import { App } from "./App";
import { installStyleNonce } from "./components/ui/nonce";
import "./repository";
import "./styles/index.css";

// Before anything renders: the widgets' style elements need the page's nonce, the store has been
// restored from local storage when its module loaded, and loading the facade has scheduled the
// legacy migration.
installStyleNonce();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
