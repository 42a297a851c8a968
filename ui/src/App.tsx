// The root view: toast host, sidebar frame, header, details panel and the current view. There is
// no router: the store's `currentView` picks the view, and each view's code is loaded the first
// time it is shown.
//
// Feature folders plug in here: sidebar/AppSidebar, toolbar/PlaygroundNav and the three views
// (editor/PlaygroundMain, settings/SettingsMain, help/HelpMain), each one exported component.
// Unit tests: `npm test` in ui/ (vitest, *.test.ts(x) beside the code); browser tests: ui/e2e/.
import { lazy, Suspense, useEffect, useState } from "react";

import { APP_WINDOW_TITLE } from "./app-version";
import { Sidebar, SidebarProvider } from "./components/ui/sidebar";
import { Toaster } from "./components/ui/toaster";
import { TooltipProvider } from "./components/ui/tooltip";
import { Header } from "./frame/Header";
import { MacroDetailsSheet } from "./frame/MacroDetailsSheet";
import { useNativeSync } from "./native-sync/useNativeSync";
import { getScriptRepository, LocalStorageScriptRepository } from "./repository";
import { ping, setWindowTitle } from "./shell";
import { useToggleActiveEvent } from "./shell/useNativeEvent";
import { AppSidebar } from "./sidebar/AppSidebar";
import { useStore, useToggleIsActive } from "./store";
import { PlaygroundNav } from "./toolbar/PlaygroundNav";

const PlaygroundMain = lazy(() => import("./editor/PlaygroundMain").then((m) => ({ default: m.PlaygroundMain })));
const SettingsMain = lazy(() => import("./settings/SettingsMain").then((m) => ({ default: m.SettingsMain })));
const HelpMain = lazy(() => import("./help/HelpMain").then((m) => ({ default: m.HelpMain })));

const DIAGNOSTIC_DELAY_MS = 1000;

// What the console shows a second after start: whether the core answers and which library the
// page uses. Nothing depends on it.
async function logDiagnostic(): Promise<void> {
  try {
    const reply = await ping().catch((error: unknown) => `failed: ${String(error)}`);
    const repository = await getScriptRepository();
    const kind = repository instanceof LocalStorageScriptRepository ? "localStorage" : "native";
    const [scripts, folders] = await Promise.all([repository.list(), repository.listFolders()]);
    console.log(`[diagnostic] ping: ${JSON.stringify(reply)}, repository: ${kind}, scripts: ${scripts.length}, folders: ${folders.length}`);
  } catch (error) {
    console.error("[diagnostic] failed:", error);
  }
}

// The page's links to the core, made right after the first render once the sidebar has started
// listing the library: the `toggle-active` subscription, the window title, then the first native
// sync, in that order, so that a toggle pressed as the page starts is not lost before the
// subscription exists. Effects run in tree order, so this component stands after the sidebar. The
// native sync reads the open macro, which changes on every edit: in a component of its own it
// re-renders nothing else, instead of taking the whole frame with it on each palette click.
function CoreLinks() {
  const toggleIsActive = useToggleIsActive();
  useToggleActiveEvent(toggleIsActive);
  useEffect(() => {
    document.title = APP_WINDOW_TITLE;
    setWindowTitle(APP_WINDOW_TITLE).catch(() => {});
  }, []);
  useNativeSync();
  return null;
}

function CurrentView() {
  const view = useStore((state) => state.currentView);
  if (view === "settings") return <SettingsMain />;
  if (view === "help") return <HelpMain />;
  return <PlaygroundMain />;
}

export function App() {
  const currentView = useStore((state) => state.currentView);
  const [detailsOpen, setDetailsOpen] = useState(false);

  useEffect(() => {
    const timer = setTimeout(() => void logDiagnostic(), DIAGNOSTIC_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);

  return (
    <TooltipProvider>
      <Toaster />
      <SidebarProvider>
        <Sidebar>
          <AppSidebar />
        </Sidebar>
        <main className="flex h-screen min-w-0 flex-1 flex-col overflow-hidden">
          <Header onEditDetails={() => setDetailsOpen(true)} />
          {currentView === "playground" && <PlaygroundNav />}
          <Suspense fallback={null}>
            <CurrentView />
          </Suspense>
        </main>
      </SidebarProvider>
      <CoreLinks />
      <MacroDetailsSheet open={detailsOpen} onOpenChange={setDetailsOpen} />
    </TooltipProvider>
  );
}

