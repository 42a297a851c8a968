import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

import { resetScriptRepositoryForTests } from "../repository/choose";
import { useStore } from "../store";
import { makeMacro } from "../test/macros";
import { MacroDetailsSheet } from "./MacroDetailsSheet";

const sheet = (open: boolean) => <MacroDetailsSheet open={open} onOpenChange={() => {}} />;
const fields = () => [
  (screen.getByLabelText("Name") as HTMLInputElement).value,
  (screen.getByLabelText("Description") as HTMLTextAreaElement).value,
];
const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const changeElsewhere = (name: string, description?: string) =>
  act(() => useStore.getState().setActiveScript((current) => ({ ...current, name, description })));

beforeEach(() => {
  localStorage.clear();
  resetScriptRepositoryForTests();
  vi.spyOn(console, "log").mockImplementation(() => {});
  act(() => useStore.getState().setActiveScript(makeMacro("m-1", { name: "Farm", description: "loop" })));
});

describe("the macro details panel", () => {
  it("fills in the open macro when it opens and keeps what is typed while the macro stays the same", () => {
    render(sheet(true));
    expect(fields()).toEqual(["Farm", "loop"]);
    type("Name", "Farm 2");
    type("Description", "");
    expect(fields()).toEqual(["Farm 2", ""]);
  });

  it.each<[string, string, string | undefined, string[]]>([
    ["its name changes", "Mine", "loop", ["Mine", "loop"]],
    ["its description changes", "Farm", "dig", ["Farm", "dig"]],
    ["its description goes", "Farm", undefined, ["Farm", ""]],
  ])("fills in again while open when %s elsewhere", (_what, name, description, expected) => {
    render(sheet(true));
    type("Name", "typed");
    changeElsewhere(name, description);
    expect(fields()).toEqual(expected);
  });

  it("starts again from the macro when reopened, dropping what was typed and not saved", () => {
    const { rerender } = render(sheet(true));
    type("Name", "typed");
    rerender(sheet(false));
    rerender(sheet(true));
    expect(fields()).toEqual(["Farm", "loop"]);
  });

  it("fills in on opening what changed while it was closed", () => {
    const { rerender } = render(sheet(false));
    changeElsewhere("Mine", "dig");
    rerender(sheet(true));
    expect(fields()).toEqual(["Mine", "dig"]);
  });

  // The page has no shell here, so the library is the one in local storage.
  const library = () => JSON.parse(localStorage.getItem("keltrin.scripts") ?? "[]");

  it.each<[string, string, boolean]>([
    ["Enter in Name saves and closes, as Save Changes does", "Name", true],
    ["Enter in Description starts a line and saves nothing", "Description", false],
  ])("%s", async (_what, label, saves) => {
    const onOpenChange = vi.fn();
    render(<MacroDetailsSheet open onOpenChange={onOpenChange} />);
    type("Name", "Farm 2");
    const pressed = fireEvent.keyDown(screen.getByLabelText(label), { key: "Enter" });
    expect(pressed).toBe(!saves);
    if (saves) {
      expect(useStore.getState().activeScript).toMatchObject({ id: "m-1", name: "Farm 2", description: "loop" });
      await waitFor(() => expect(onOpenChange).toHaveBeenCalledWith(false));
      expect(library()).toMatchObject([{ id: "m-1", name: "Farm 2", description: "loop" }]);
    } else {
      await act(async () => {});
      expect(useStore.getState().activeScript.name).toBe("Farm");
      expect(onOpenChange).not.toHaveBeenCalled();
      expect(library()).toEqual([]);
    }
  });
});
