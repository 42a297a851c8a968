import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { SidebarProvider } from "../components/ui/sidebar";
import { toast } from "../components/ui/toaster";
import { TooltipProvider } from "../components/ui/tooltip";
import { SCRIPT_SAVED_EVENT } from "../repository";
import { resetScriptRepositoryForTests } from "../repository/choose";
import { initialScript, useStore } from "../store";
import { installFakeBridge, removeFakeBridge } from "../test/fakeBridge";
import { makeMacro } from "../test/macros";
import type { Script } from "../types";
import { AppSidebar } from "./AppSidebar";
import { libraryOperations, type LibraryOperations } from "./operations";
import { forgetNotedActionsForTests } from "./unsavedActions";
import type { Library } from "./useLibrary";
import { moveMacro } from "./useMacroDrag";

const macro = (id: string, name: string, folder?: string | null) =>
  makeMacro(id, { name, actions: [{ _id: `a-${id}`, type: "Delay", data: 5 }], ...(folder === undefined ? {} : { folder }) });

// The library in local storage, as the page keeps it outside the program.
function seed(scripts: Script[], folders: string[]) {
  localStorage.setItem("keltrin.scripts", JSON.stringify(scripts));
  localStorage.setItem("keltrin.folders", JSON.stringify(folders));
}
const stored = (): Script[] => JSON.parse(localStorage.getItem("keltrin.scripts") ?? "[]");
const storedFolders = (): string[] => JSON.parse(localStorage.getItem("keltrin.folders") ?? "[]");

beforeEach(() => {
  localStorage.clear();
  resetScriptRepositoryForTests();
  useStore.setState({ activeScript: initialScript, currentView: "settings" });
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(toast, "error").mockImplementation(() => "");
});
afterEach(removeFakeBridge);

function renderSidebar() {
  return render(
    <TooltipProvider>
      <SidebarProvider>
        <AppSidebar />
      </SidebarProvider>
    </TooltipProvider>,
  );
}

// The sidebar's rows top to bottom: folder headers as "[name]", macros by name.
function shownRows(container: HTMLElement) {
  return [...container.querySelectorAll("[data-folder-header], [data-macro-id]")].map((row) =>
    row.hasAttribute("data-folder-header") ? `[${row.getAttribute("data-folder-name")}]` : row.textContent,
  );
}

describe("AppSidebar", () => {
  it("shows the folders in code-unit order, a folder known only from a macro after them, then the rest", async () => {
    seed([macro("1", "beta", "b"), macro("2", "Alpha", "b"), macro("3", "x", "zz"), macro("4", "loose"), macro("5", "e", "")], ["b", "A", "a"]);
    const { container } = renderSidebar();
    await waitFor(() => expect(shownRows(container)).toContain("loose"));
    expect(shownRows(container)).toEqual(["[A]", "[a]", "[b]", "Alpha", "beta", "[zz]", "x", "e", "loose"]);
    expect(container.querySelector("[data-no-folder-area]")!.textContent).toBe("eloose");
  });

  it("opens a macro on a click of its name, and collapses a folder on a click of its header", async () => {
    seed([macro("1", "inside", "F")], ["F"]);
    const { container } = renderSidebar();
    fireEvent.click(await screen.findByRole("button", { name: "inside" }));
    expect(useStore.getState().activeScript).toEqual(macro("1", "inside", "F"));
    expect(useStore.getState().currentView).toBe("playground");
    fireEvent.click(container.querySelector("[data-folder-header]")!);
    expect(screen.queryByText("inside")).toBeNull();
  });

  // A menu's entries live in a portal outside the row, but their events reach the row's own
  // handlers through the component tree.
  async function chooseFrom(row: Element, entry: string, whilePressed = () => {}) {
    fireEvent.pointerDown(within(row as HTMLElement).getByRole("button", { name: "More" }), { button: 0, ctrlKey: false });
    const item = await screen.findByRole("menuitem", { name: entry });
    fireEvent.pointerDown(item, { button: 0, pointerId: 1, clientX: 10, clientY: 10 });
    // Far enough from the press for a drag, had the press started one.
    fireEvent.pointerMove(document, { pointerId: 1, clientX: 40, clientY: 40 });
    whilePressed();
    fireEvent.pointerUp(item, { button: 0, pointerId: 1, clientX: 40, clientY: 40 });
    fireEvent.click(item);
  }

  it.each<[string, string, Partial<Pick<Window, "prompt" | "confirm">>]>([
    ["a cancelled Rename", "Rename", { prompt: () => null }],
    ["a refused Rename", "Rename", { prompt: () => "No Folder" }],
    ["a declined Delete", "Delete", { confirm: () => false }],
  ])("%s in a folder's menu leaves the folder unfolded", async (_name, entry, dialogs) => {
    seed([macro("1", "inside", "F")], ["F"]);
    Object.assign(window, { prompt: () => null, confirm: () => false, alert: () => {} }, dialogs);
    const { container } = renderSidebar();
    await screen.findByText("inside");
    await chooseFrom(container.querySelector("[data-folder-header]")!, entry);
    await waitFor(() => expect(screen.queryByRole("menu")).toBeNull());
    expect(screen.getByText("inside")).toBeTruthy();
    expect(storedFolders()).toEqual(["F"]);
  });

  it("a press on an entry of a macro's menu starts no drag", async () => {
    seed([macro("1", "loose")], ["F"]);
    Object.assign(window, { prompt: () => null });
    const { container } = renderSidebar();
    await screen.findByText("loose");
    const row = container.querySelector('[data-macro-id="1"]')!;
    await chooseFrom(row, "Rename", () => expect(row.className).not.toMatch(/opacity-50/));
    expect(stored()).toEqual([macro("1", "loose")]);
  });

  it("lists the macros again on every scriptsaved, the folders not", async () => {
    seed([macro("1", "first")], ["F"]);
    renderSidebar();
    await screen.findByText("first");
    seed([macro("1", "first"), macro("2", "second")], ["F", "G"]);
    act(() => void window.dispatchEvent(new CustomEvent(SCRIPT_SAVED_EVENT, { detail: null })));
    await screen.findByText("second");
    expect(screen.queryByText("G")).toBeNull();
  });

  // The fake core lists what local storage holds, as the fallback to the legacy library does, so
  // that the second listing shows once it is done, whichever way it went.
  it.each<[string, (scripts: Script[]) => unknown, string | null]>([
    [
      "a core that cannot open its library",
      () => {
        throw "Database not initialized";
      },
      "Database not initialized",
    ],
    ["a reply of the wrong shape", () => [{ id: "x", name: "no actions" }], "Invalid response from backend"],
    ["a library that opens", (scripts) => scripts, null],
  ])("with %s tells the user once that the library could not be opened, with the reason", async (_name, list, reason) => {
    const bridge = installFakeBridge((cmd) => {
      if (cmd === "ping") return "pong";
      if (cmd === "list_folders") return [];
      if (cmd === "list_scripts") return list(stored());
    });
    const { container } = renderSidebar();
    await waitFor(() => expect(bridge.calls.filter((call) => call.cmd === "list_scripts")).toHaveLength(1));
    await waitFor(() => expect(toast.error).toHaveBeenCalledTimes(reason ? 1 : 0));
    expect(container.querySelector("[data-no-folder-area]")!.textContent).toBe("");
    seed([macro("2", "later")], []);
    act(() => void window.dispatchEvent(new CustomEvent(SCRIPT_SAVED_EVENT, { detail: null })));
    await screen.findByText("later");
    expect(toast.error).toHaveBeenCalledTimes(reason ? 1 : 0);
    if (reason) expect(toast.error).toHaveBeenCalledWith("The macro library could not be opened", { description: reason });
  });

  it.each([
    ["Playground", "playground"],
    ["Settings", "settings"],
    ["Help", "help"],
  ] as const)("%s sets the view", (title, view) => {
    useStore.setState({ currentView: view === "help" ? "playground" : "help" });
    renderSidebar();
    fireEvent.click(screen.getByRole("button", { name: title }));
    expect(useStore.getState().currentView).toBe(view);
    expect(screen.getByRole("button", { name: title }).getAttribute("data-active")).toBe("true");
  });
});

// The operations over a library whose listing is the one given, with the page's boxes answered.
function operationsWith({ listed = [] as Script[] | null, prompt = null as string | null, confirm = true, shown = [] as Script[] } = {}) {
  const opened: Script[] = [];
  const library: Library = {
    scripts: shown,
    folders: [],
    refreshScripts: vi.fn(async () => listed),
    refreshFolders: vi.fn(async () => {}),
  };
  const dialogs = { prompt: vi.fn(() => prompt), confirm: vi.fn(() => confirm), alert: vi.fn() };
  Object.assign(window, dialogs);
  return { operations: libraryOperations(library, (s) => opened.push(s)), library, opened, dialogs };
}

describe("library operations", () => {
  it.each([
    ["a cancelled prompt", null],
    ["blanks", "   "],
  ])("New Macro with %s saves nothing", async (_name, answer) => {
    const { operations, dialogs, opened } = operationsWith({ prompt: answer });
    await operations.newMacro();
    expect(dialogs.prompt).toHaveBeenCalledWith("New Macro name", "New Macro");
    expect(stored()).toEqual([]);
    expect(opened).toEqual([]);
  });

  it("New Macro saves the trimmed name and opens the listed macro", async () => {
    const { operations, opened, library } = operationsWith({ prompt: "  Mine " });
    library.refreshScripts = async () => stored().map((s) => ({ ...s, description: "as listed" }));
    await operations.newMacro();
    const [saved] = stored();
    expect(saved).toEqual({ id: saved.id, name: "Mine", actions: [], loop_count: 1, trigger_mode: "hold_loop" });
    expect(opened).toEqual([{ ...saved, description: "as listed" }]);
  });

  it("New Macro opens the macro just saved when the listing lacks it", async () => {
    const { operations, opened } = operationsWith({ prompt: "Mine", listed: null });
    await operations.newMacro();
    expect(opened).toEqual(stored());
  });

  it.each([
    ["New Folder", "No Folder", 'Cannot create folder "No Folder"'],
    ["Rename", " No Folder ", 'Cannot rename folder to "No Folder"'],
  ])("%s refuses the name No Folder with an alert", async (entry, answer, text) => {
    seed([], ["Old"]);
    const { operations, dialogs } = operationsWith({ prompt: answer });
    await (entry === "Rename" ? operations.renameFolder("Old") : operations.newFolder());
    expect(dialogs.alert).toHaveBeenCalledWith(text);
    expect(storedFolders()).toEqual(["Old"]);
  });

  it.each([
    ["its own name", "Old"],
    ["blanks", "  "],
    ["a cancelled prompt", null],
  ])("renaming a folder to %s does nothing", async (_name, answer) => {
    seed([macro("1", "m", "Old")], ["Old"]);
    const { operations, dialogs, library } = operationsWith({ prompt: answer });
    await operations.renameFolder("Old");
    expect(dialogs.prompt).toHaveBeenCalledWith("Rename folder", "Old");
    expect(dialogs.alert).not.toHaveBeenCalled();
    expect(library.refreshFolders).not.toHaveBeenCalled();
    expect(storedFolders()).toEqual(["Old"]);
  });

  it("renaming a folder onto a taken name shows the conflict text", async () => {
    seed([], ["Old", "Taken"]);
    const { operations, dialogs } = operationsWith({ prompt: "Taken" });
    await operations.renameFolder("Old");
    expect(dialogs.alert).toHaveBeenCalledWith('Folder "Taken" already exists');
    expect(console.error).toHaveBeenCalledWith("Failed to rename folder", expect.anything());
    expect(storedFolders()).toEqual(["Old", "Taken"]);
  });

  it("deleting the folder No Folder asks nothing and does nothing", async () => {
    seed([], ["No Folder"]);
    const { operations, dialogs } = operationsWith();
    await operations.deleteFolder("No Folder");
    expect(dialogs.confirm).not.toHaveBeenCalled();
    expect(storedFolders()).toEqual(["No Folder"]);
  });

  it.each([
    [true, []],
    [false, ["1"]],
  ])("deleting a macro asks first (confirmed: %s) and leaves the editor as it was", async (confirm, left) => {
    const open = macro("1", "Open one");
    seed([open], []);
    useStore.setState({ activeScript: open });
    const { operations, dialogs } = operationsWith({ confirm });
    await operations.deleteMacro(open);
    expect(dialogs.confirm).toHaveBeenCalledWith('Delete "Open one"? This cannot be undone.');
    expect(stored().map((s) => s.id)).toEqual(left);
    expect(useStore.getState().activeScript).toBe(open);
  });

  it("renaming a macro saves the listed copy under the trimmed name and opens it", async () => {
    const listed = macro("1", "Old", "F");
    seed([listed], ["F"]);
    const { operations, opened } = operationsWith({ prompt: " New " });
    await operations.renameMacro(listed);
    expect(stored()).toEqual([{ ...listed, name: "New" }]);
    expect(opened).toEqual([{ ...listed, name: "New" }]);
  });
});

describe("opening another macro over unsaved actions", () => {
  // The open macro "1" as the library lists it, and as the editor holds it with an action added.
  const listed = macro("1", "Open");
  const edited = { ...listed, actions: [...listed.actions, { _id: "new", type: "KeyPress", data: "a" } as const] };
  const other = macro("2", "Other");
  const question = 'Drop the unsaved changes to the actions of "Open"?';
  beforeEach(() => {
    forgetNotedActionsForTests();
    seed([listed, other], []);
  });

  // Each case: the entry, how it runs, and what it opens once it may.
  const entries: [string, (ops: LibraryOperations) => Promise<void>, (saved: Script[]) => Script][] = [
    ["a click on another macro", (ops) => ops.openMacro(other), () => other],
    ["New Macro", (ops) => ops.newMacro(), (saved) => saved.find((s) => s.name === "Mine")!],
    ["a rename of another macro", (ops) => ops.renameMacro(other), () => ({ ...other, name: "Mine" })],
  ];

  it.each(entries.flatMap(([entry, run, opens]) => [
    [entry, "unsaved actions, declined", edited, false, run, null],
    [entry, "unsaved actions, agreed", edited, true, run, opens],
    [entry, "nothing unsaved", listed, false, run, opens],
  ] as const))("%s with %s", async (entry, _case, open, agree, run, opens) => {
    useStore.setState({ activeScript: open });
    const { operations, opened, dialogs } = operationsWith({ prompt: "Mine", listed: null, confirm: agree, shown: [listed, other] });
    await run(operations);
    expect(dialogs.confirm.mock.calls).toEqual(open === edited ? [[question]] : []);
    if (opens === null) {
      expect(opened).toEqual([]);
      expect(useStore.getState().activeScript).toBe(open);
      // New Macro asks before its name: declined, nothing is made.
      if (entry === "New Macro") expect([dialogs.prompt.mock.calls, stored()]).toEqual([[], [listed, other]]);
    } else {
      expect(opened).toEqual([opens(stored())]);
    }
  });

  it("a click on a macro with nothing unsaved opens it at once, in the click's own task", () => {
    useStore.setState({ activeScript: listed });
    const { operations, opened } = operationsWith({ shown: [listed, other] });
    void operations.openMacro(other);
    expect(opened).toEqual([other]);
  });

  it("a rename of the open macro with unsaved actions renames the editor's copy, keeping them", async () => {
    useStore.setState({ activeScript: edited, currentView: "settings" });
    const { operations, opened, dialogs } = operationsWith({ prompt: "Renamed", shown: [listed, other] });
    await operations.renameMacro(listed);
    expect(dialogs.confirm).not.toHaveBeenCalled();
    expect(opened).toEqual([]);
    expect(stored()[0]).toEqual({ ...listed, name: "Renamed" });
    expect(useStore.getState()).toMatchObject({ activeScript: { ...edited, name: "Renamed" }, currentView: "playground" });
  });
});

describe("the editor's copy of the open macro", () => {
  // Each case: the open macro's folder, what the sidebar does, and the open macro's folder after it.
  // The open macro carries an unsaved edit (its name), which every case must keep.
  it.each<[string, string, (ops: ReturnType<typeof operationsWith>["operations"]) => Promise<void>, string | undefined]>([
    ["a rename of its folder", "Old", (ops) => ops.renameFolder("Old"), "New"],
    ["a rename of another folder", "Other", (ops) => ops.renameFolder("Old"), "Other"],
    ["a refused rename of its folder", "Old", async (ops) => {
      localStorage.setItem("keltrin.folders", JSON.stringify(["Old", "Other", "New"]));
      await ops.renameFolder("Old");
    }, "Old"],
    ["a delete of its folder", "Old", (ops) => ops.deleteFolder("Old"), undefined],
    ["a delete of another folder", "Other", (ops) => ops.deleteFolder("Old"), "Other"],
    ["a move of it", "Old", () => moveMacro(macro("1", "listed", "Old"), { folder: "Other" }), "Other"],
    ["a move of it out of every folder", "Old", () => moveMacro(macro("1", "listed", "Old"), { folder: null }), undefined],
    ["a move of another macro", "Old", () => moveMacro(macro("2", "listed", "Old"), { folder: "Other" }), "Old"],
  ])("follows %s", async (_name, folder, change, after) => {
    seed([macro("1", "listed", folder), macro("2", "listed", "Old")], ["Old", "Other"]);
    const open = { ...macro("1", "edited", folder), actions: [] };
    useStore.setState({ activeScript: open });
    const { operations } = operationsWith({ prompt: "New" });
    await change(operations);
    expect(useStore.getState().activeScript).toEqual({ ...open, folder: after });
  });
});

describe("moveMacro", () => {
  // Each case: the macro's folder (undefined: absent), the drop target, and the folder saved
  // (undefined: the member gone) or "nothing" when the drop saves nothing.
  it.each<[string, string | null | undefined, string | null, string | undefined | "nothing"]>([
    ["onto its own folder", "A", "A", "nothing"],
    ["without a folder onto the no-folder area", undefined, null, "nothing"],
    ["onto another folder", "A", "B", "B"],
    ["without a folder onto a folder", undefined, "B", "B"],
    ["out of its folder", "A", null, undefined],
    ["with a null folder onto the no-folder area", null, null, undefined],
    ["with an empty folder onto the no-folder area", "", null, undefined],
  ])("a macro %s", async (_name, folder, target, saved) => {
    const listed = macro("1", "M", folder);
    seed([listed], []);
    await moveMacro(listed, { folder: target });
    const [after] = stored();
    if (saved === "nothing") {
      expect(after).toEqual(listed);
      expect(console.log).not.toHaveBeenCalledWith(expect.stringMatching(/^Moving/));
      return;
    }
    expect(after).toEqual(saved === undefined ? macro("1", "M") : { ...listed, folder: saved });
    expect("folder" in after).toBe(saved !== undefined);
  });

  it("names both folders on the console, no folder as such", async () => {
    const listed = macro("1", "M", "A");
    seed([listed], []);
    await moveMacro(listed, { folder: null });
    expect(console.log).toHaveBeenCalledWith("Moving M from A to no folder");
  });
});

