// The page's only road to the desktop shell: whether the page runs inside it, the window title, and
// one named, typed function per native operation. The bridge's raw calls stay inside this folder.
export { isInShell, NOT_IN_SHELL, setWindowTitle, type Channel, type EventMessage, type ShellBridge, type Unlisten } from "./bridge";
export * from "./operations";
