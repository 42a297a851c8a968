import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from "../components/ui/dropdown-menu";
import { alertBox, confirmBox, promptBox } from "./dialogs";

afterEach(() => vi.unstubAllGlobals());

describe("the page's boxes", () => {
  // Each box stops the page until it is answered: the menu entry that asked for it must be gone by
  // then, or the menu stays drawn behind the box.
  it.each<[string, () => Promise<unknown>, unknown[], unknown]>([
    ["alert", () => alertBox("Saved"), ["Saved"], undefined],
    ["confirm", () => confirmBox("Delete?"), ["Delete?"], true],
    ["prompt", () => promptBox("New folder name", "New Folder"), ["New folder name", "New Folder"], "Typed"],
  ])("%s opens once the menu that asked for it has closed, and hands on the answer", async (kind, open, args, answer) => {
    const seen: [string, unknown[], number][] = [];
    vi.stubGlobal(kind, (...args: unknown[]) => {
      seen.push([kind, args, document.querySelectorAll('[role="menu"]').length]);
      return answer;
    });
    let result: Promise<unknown> = Promise.resolve("not asked");
    render(
      <DropdownMenu>
        <DropdownMenuTrigger>Open</DropdownMenuTrigger>
        <DropdownMenuContent>
          <DropdownMenuItem onSelect={() => void (result = open())}>Entry</DropdownMenuItem>
        </DropdownMenuContent>
      </DropdownMenu>,
    );
    fireEvent.pointerDown(screen.getByText("Open"), { button: 0, pointerType: "mouse" });
    fireEvent.click(await screen.findByRole("menuitem", { name: "Entry" }));
    expect(seen).toEqual([]);
    await waitFor(() => expect(seen).toHaveLength(1));
    expect(seen).toEqual([[kind, args, 0]]);
    expect(await result).toBe(answer);
  });

  it("opens at once on a hidden page, which draws no frames", async () => {
    const confirm = vi.fn(() => false);
    vi.stubGlobal("confirm", confirm);
    vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
    const requestFrame = vi.spyOn(window, "requestAnimationFrame");
    expect(await confirmBox("Delete?")).toBe(false);
    expect(confirm).toHaveBeenCalledWith("Delete?");
    expect(requestFrame).not.toHaveBeenCalled();
  });
});
