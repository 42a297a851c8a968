import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { toast } from "../components/ui/toaster";
import { getSavedScripts } from "../repository";
import { resetScriptRepositoryForTests } from "../repository/choose";
import { useStore } from "../store";
import { installFakeBridge, removeFakeBridge } from "../test/fakeBridge";
import { loadAfresh } from "../test/loading";
import type { Script } from "../types";
import {
  exportFileName,
  exportMacro,
  exportText,
  importAndSaveMacro,
  importMacro,
  INVALID_FORMAT,
  macroFromFile,
} from ".";

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

describe("exportFileName", () => {
  it.each([
    ["My Macro #1", "My_Macro__1.json"],
    ["abcXYZ019", "abcXYZ019.json"],
    ["ÄÖ", "__.json"],
    ["😀", "__.json"],
    ["a.b/c", "a_b_c.json"],
    ["", ".json"],
  ])("%j gives %j", (name, file) => {
    expect(exportFileName(name)).toBe(file);
  });
});

describe("exportText", () => {
  it("indents by two spaces, keeps the listed member order and ends without a newline", () => {
    const listed = {
      id: "s1",
      name: "N",
      actions: [{ _id: "a1", type: "Delay", data: 5 }],
      loop_count: 2,
      trigger_mode: "one_shot",
      folder: "F",
    } as Script;
    expect(exportText(listed)).toBe(
      '{\n  "id": "s1",\n  "name": "N",\n  "actions": [\n    {\n      "_id": "a1",\n      "type": "Delay",\n      "data": 5\n    }\n  ],\n' +
        '  "loop_count": 2,\n  "trigger_mode": "one_shot",\n  "folder": "F"\n}',
    );
  });
});

describe("macroFromFile", () => {
  const file = (members: object) => JSON.stringify({ name: "M", actions: [], ...members });

  // Each case: the file's members besides name and actions, and what the new macro holds for them.
  it.each<[string, object, object]>([
    ["a numeric loop count is kept", { loop_count: 3 }, { loop_count: 3, trigger_mode: "hold_loop" }],
    ["a loop count given as text becomes 1", { loop_count: "3" }, { loop_count: 1 }],
    ["a missing loop count becomes 1", {}, { loop_count: 1 }],
    ["one_shot is kept", { trigger_mode: "one_shot" }, { trigger_mode: "one_shot" }],
    ["trigger_run is kept", { trigger_mode: "trigger_run" }, { trigger_mode: "trigger_run" }],
    ["a capitalised mode becomes hold_loop", { trigger_mode: "ONE_SHOT" }, { trigger_mode: "hold_loop" }],
    [
      "optional members are copied as they are",
      { description: "d", trigger_hotkey: "F2", folder: "Unknown", meta: { k: [1] } },
      { description: "d", trigger_hotkey: "F2", folder: "Unknown", meta: { k: [1] } },
    ],
    ["a null member stays null", { folder: null }, { folder: null }],
  ])("%s", (_name, members, expected) => {
    expect(macroFromFile(file(members))).toMatchObject(expected);
  });

  it("leaves absent optional members absent", () => {
    expect(Object.keys(macroFromFile(file({})))).toEqual(["id", "name", "actions", "loop_count", "trigger_mode"]);
  });

  it("gives a fresh id whatever the file's id, and a new one each time", () => {
    const text = file({ id: "from-file" });
    const first = macroFromFile(text);
    const second = macroFromFile(text);
    expect(first.id).toMatch(UUID);
    expect(second.id).toMatch(UUID);
    expect(first.id).not.toBe(second.id);
  });

  it("keeps a non-empty text _id and gives one to every other action, payloads untouched", () => {
    const actions = [
      { _id: "keep", type: "Delay", data: 1 },
      { type: "KeyPress", data: "a" },
      { _id: "", type: "Delay", data: 2 },
      { _id: 7, type: "Comment", data: "c" },
      { _id: null, type: "Unknown", data: { x: 1 } },
    ];
    const made = macroFromFile(file({ actions }));
    expect(made.actions[0]).toEqual(actions[0]);
    made.actions.slice(1).forEach((action, at) => {
      const { _id, ...rest } = actions[at + 1];
      expect(action._id).toMatch(UUID);
      expect(action).toEqual({ ...rest, _id: action._id });
    });
  });

  it.each([
    ["null", "null"],
    ["an array", "[]"],
    ["a number", "5"],
    ["a text", '"x"'],
    ["no name", '{"actions":[]}'],
    ["an empty name", '{"name":"","actions":[]}'],
    ["actions that are no list", '{"name":"M","actions":{}}'],
    ["no actions", '{"name":"M"}'],
  ])("refuses %s", (_name, text) => {
    expect(() => macroFromFile(text)).toThrow(INVALID_FORMAT);
  });

  // Members of the wrong type, and texts the core cannot read: the page could not show the first
  // (an object where it draws a text), and the core would refuse the message carrying the second.
  it.each([
    ["a name that is an object", { name: { a: 1 } }, INVALID_FORMAT],
    ["a name that is a number", { name: 5 }, INVALID_FORMAT],
    ["a description that is an object", { description: { a: 1 } }, "Invalid macro format: description is not a text"],
    ["a trigger that is a number", { trigger_hotkey: 5 }, "Invalid macro format: trigger_hotkey is not a text"],
    ["a folder that is a list", { folder: ["Games"] }, "Invalid macro format: folder is not a text"],
    ["an action that is null", { actions: [null] }, "Invalid macro format: action 1 is not an object"],
    ["an action without a kind name", { actions: [{ _id: "a", data: 1 }] }, "Invalid macro format: action 1 has a kind that is not a text"],
    [
      "a delay given as a text",
      { actions: [{ _id: "a", type: "KeyPress", data: "a" }, { _id: "b", type: "Delay", data: "10" }] },
      "Invalid macro format: action 2 (Delay) has data of the wrong type",
    ],
    ["a lone surrogate in the name", { name: "a\ud83d" }, "Invalid macro format: name holds text that is not valid Unicode"],
    [
      "a lone surrogate in a key text",
      { actions: [{ type: "KeyPress", data: "a" }, { type: "KeyPress", data: "\ude00" }] },
      "Invalid macro format: action 2 holds text that is not valid Unicode",
    ],
    ["a lone surrogate in a member name of meta", { meta: { k: [{ "\udc00": 1 }] } }, "Invalid macro format: meta holds text that is not valid Unicode"],
  ])("refuses %s", (_name, members, message) => {
    expect(() => macroFromFile(file(members))).toThrow(new Error(message));
  });

  it("takes a surrogate pair written as two escapes", () => {
    expect(macroFromFile('{"name":"\\ud83d\\ude00","actions":[{"type":"Comment","data":"\\ud83d\\ude00"}]}')).toMatchObject({
      name: "😀",
      actions: [{ type: "Comment", data: "😀" }],
    });
  });

  it("passes on the parser's own error for text that is not JSON", () => {
    expect(() => macroFromFile("{x")).toThrow(SyntaxError);
  });
});

// The page's file input, as the chooser would fill it: `pick` decides what a click on it does.
function chooser(pick: (input: HTMLInputElement) => void) {
  const opened: HTMLInputElement[] = [];
  vi.spyOn(HTMLInputElement.prototype, "click").mockImplementation(function (this: HTMLInputElement) {
    opened.push(this);
    pick(this);
  });
  return opened;
}

function choose(input: HTMLInputElement, files: File[]) {
  Object.defineProperty(input, "files", { value: files, configurable: true });
  input.dispatchEvent(new Event("change"));
}

describe("importMacro and importAndSaveMacro", () => {
  beforeEach(() => {
    localStorage.clear();
    resetScriptRepositoryForTests();
    vi.spyOn(toast, "success");
    vi.spyOn(toast, "error");
    vi.spyOn(console, "error").mockImplementation(() => {});
  });
  afterEach(() => {
    vi.useRealTimers();
    removeFakeBridge();
  });

  const exported = exportText({
    id: "old",
    name: "Saved",
    actions: [{ _id: "a1", type: "Delay", data: 10 }],
    loop_count: 2,
    trigger_mode: "trigger_run",
    folder: "Games",
  });

  it("asks for one JSON file through a hidden input and removes it after the pick", async () => {
    const opened = chooser((input) => {
      expect(input.isConnected).toBe(true);
      choose(input, [new File([exported], "Saved.json")]);
    });
    const made = await importMacro();
    expect(opened).toHaveLength(1);
    expect(opened[0]).toMatchObject({ type: "file", accept: ".json", hidden: true, isConnected: false });
    expect(made).toMatchObject({ name: "Saved", loop_count: 2, trigger_mode: "trigger_run", folder: "Games" });
  });

  it.each([
    ["shift+€", "Keltrin watches only keys that type a plain ASCII character (a letter, a digit or a punctuation mark) and named keys such as F9."],
    ["shift++", 'A "+" must stand between two keys: the + key itself cannot be part of a hotkey.'],
    ["ctrl+pause", "Keltrin cannot watch the Pause key."],
  ])("imports a macro whose trigger %j the core cannot watch without it, and says why", async (trigger, reason) => {
    vi.spyOn(toast, "warning");
    chooser((input) => choose(input, [new File([exportText({ ...JSON.parse(exported), trigger_hotkey: trigger })], "Saved.json")]));
    const made = await importAndSaveMacro();
    expect(made).toMatchObject({ name: "Saved", folder: "Games" });
    expect(made).not.toHaveProperty("trigger_hotkey");
    expect((await getSavedScripts())[0]).not.toHaveProperty("trigger_hotkey");
    expect(toast.warning).toHaveBeenCalledWith(`The trigger "${trigger}" of "Saved" cannot be used`, {
      description: `${reason} The macro is imported without it and uses the default trigger.`,
    });
  });

  it.each<[string, string, string | null]>([
    // the file's trigger, the arm/disarm hotkey, the trigger imported (null: left out)
    ["f10", "F10", null],
    ["Shift+Ctrl+X", "ctrl+shift+x", null],
    // A press of Control with F10 runs the macro; F10 alone arms and disarms.
    ["ctrl+f10", "F10", "ctrl+f10"],
  ])("imports trigger %j beside the arm/disarm hotkey %j as %j", async (trigger, toggleHotkey, imported) => {
    vi.spyOn(toast, "warning");
    useStore.setState({ toggleHotkey });
    chooser((input) => choose(input, [new File([exportText({ ...JSON.parse(exported), trigger_hotkey: trigger })], "Saved.json")]));
    const made = await importMacro();
    expect(made?.trigger_hotkey).toBe(imported ?? undefined);
    if (imported === null) {
      expect(toast.warning).toHaveBeenCalledWith(`The trigger "${trigger}" of "Saved" cannot be used`, {
        description: `The Active Hotkey "${toggleHotkey}" names the same keys: one press cannot both run the macro and arm or disarm it. The macro is imported without it and uses the default trigger.`,
      });
    } else {
      expect(toast.warning).not.toHaveBeenCalled();
    }
  });

  it("keeps a trigger the core watches", async () => {
    vi.spyOn(toast, "warning");
    chooser((input) => choose(input, [new File([exportText({ ...JSON.parse(exported), trigger_hotkey: "Ctrl+Shift+a" })], "Saved.json")]));
    expect(await importMacro()).toMatchObject({ trigger_hotkey: "Ctrl+Shift+a" });
    expect(toast.warning).not.toHaveBeenCalled();
  });

  it("saves the same file twice as two macros with their own ids", async () => {
    chooser((input) => choose(input, [new File([exported], "Saved.json")]));
    const first = await importAndSaveMacro();
    const second = await importAndSaveMacro();
    const listed = await getSavedScripts();
    expect(listed.map((s) => s.id).sort()).toEqual([first!.id, second!.id].sort());
    expect(first!.id).not.toBe(second!.id);
    expect(listed.every((s) => s.actions[0]._id === "a1" && s.name === "Saved")).toBe(true);
    expect(toast.success).toHaveBeenCalledWith('Macro "Saved" imported successfully', {
      description: "The macro has been added to your library.",
    });
  });

  it.each([
    ["the JSON text null", "null", INVALID_FORMAT],
    ["an action that is null", '{"name":"x","actions":[null]}', "Invalid macro format: action 1 is not an object"],
    ["a file that is not JSON", "{x", expect.stringMatching(/./)],
  ])("refuses %s with an Import failed toast and saves nothing", async (_name, text, description) => {
    chooser((input) => choose(input, [new File([text], "bad.json")]));
    expect(await importAndSaveMacro()).toBeNull();
    expect(toast.error).toHaveBeenCalledWith("Import failed", { description });
    expect(await getSavedScripts()).toEqual([]);
  });

  // The core refuses with a plain text, which carries no message: the toast shows the fallback.
  it.each([
    ["the core's plain text", "invalid type: integer `5`, expected a string", "Could not save imported macro"],
    ["an error with a message", new Error("disk full"), "disk full"],
  ])("reports a save refused with %s", async (_name, refusal, description) => {
    installFakeBridge((cmd) => {
      if (cmd === "ping") return "pong";
      if (cmd === "save_script") throw refusal;
      return null;
    });
    chooser((input) => choose(input, [new File([exported], "Saved.json")]));
    expect(await importAndSaveMacro()).toBeNull();
    expect(toast.error).toHaveBeenCalledWith("Save failed", { description });
    expect(console.error).toHaveBeenCalledWith("Failed to save imported macro:", refusal);
    expect(toast.success).not.toHaveBeenCalled();
  });

  it("yields nothing for a selection without a file", async () => {
    chooser((input) => choose(input, []));
    expect(await importMacro()).toBeNull();
    expect(toast.error).not.toHaveBeenCalled();
  });

  it("reports a file that cannot be read", async () => {
    const broken = new File(["x"], "x.json");
    broken.text = () => Promise.reject(new Error("gone"));
    chooser((input) => choose(input, [broken]));
    expect(await importMacro()).toBeNull();
    expect(toast.error).toHaveBeenCalledWith("File read error", { description: "Could not read the selected file." });
  });

  it.each([
    ["the input's cancel event", (input: HTMLInputElement) => input.dispatchEvent(new Event("cancel"))],
    ["the window's focus coming back", () => window.dispatchEvent(new Event("focus"))],
  ])("after %s waits 300 ms, then removes the input and yields nothing", async (_name, close) => {
    vi.useFakeTimers();
    const opened = chooser(close);
    let outcome: unknown = "pending";
    void importMacro().then((made) => (outcome = made));
    await vi.advanceTimersByTimeAsync(299);
    expect(outcome).toBe("pending");
    expect(opened[0].isConnected).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(outcome).toBeNull();
    expect(opened[0].isConnected).toBe(false);
    expect(toast.error).not.toHaveBeenCalled();
    expect(toast.success).not.toHaveBeenCalled();
  });

  it("takes a file picked within the wait after the chooser closed", async () => {
    vi.useFakeTimers();
    const opened = chooser(() => window.dispatchEvent(new Event("focus")));
    const made = importMacro();
    await vi.advanceTimersByTimeAsync(200);
    choose(opened[0], [new File([exported], "Saved.json")]);
    await vi.advanceTimersByTimeAsync(300);
    expect(await made).toMatchObject({ name: "Saved" });
  });
});

describe("exportMacro", () => {
  it("clicks a hidden download link named by the rule, revokes its URL and reports success", async () => {
    vi.spyOn(toast, "success");
    const blobs: Blob[] = [];
    vi.spyOn(URL, "createObjectURL").mockImplementation((blob) => (blobs.push(blob as Blob), "blob:test/1"));
    const revoke = vi.spyOn(URL, "revokeObjectURL").mockImplementation(() => {});
    const clicked: HTMLAnchorElement[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
      expect(this.isConnected).toBe(true);
      clicked.push(this);
    });
    const script = { id: "s", name: "My Macro #1", actions: [], loop_count: 1, trigger_mode: "hold_loop" } as Script;
    await exportMacro(script);
    expect(clicked).toHaveLength(1);
    expect(clicked[0]).toMatchObject({ download: "My_Macro__1.json", hidden: true, isConnected: false });
    expect(clicked[0].getAttribute("href")).toBe("blob:test/1");
    expect(revoke).toHaveBeenCalledWith("blob:test/1");
    expect(blobs[0].type).toBe("application/json");
    expect(await blobs[0].text()).toBe(exportText(script));
    expect(toast.success).toHaveBeenCalledWith('Macro "My Macro #1" exported successfully', {
      description: "Saved as My_Macro__1.json",
    });
  });

  it.each([
    ["with the error's message", new Error("no blobs"), "no blobs"],
    ["without one", "plain", "Unknown error occurred"],
  ])("reports a failure %s and rethrows it", async (_name, failure, description) => {
    vi.spyOn(toast, "error");
    vi.spyOn(console, "error").mockImplementation(() => {});
    vi.spyOn(URL, "createObjectURL").mockImplementation(() => {
      throw failure;
    });
    const script = { id: "s", name: "n", actions: [], loop_count: 1, trigger_mode: "hold_loop" } as Script;
    await expect(exportMacro(script)).rejects.toBe(failure);
    expect(toast.error).toHaveBeenCalledWith("Export failed", { description });
    expect(console.error).toHaveBeenCalledWith("Failed to export macro:", failure);
  });
});

describe("loading the module", () => {
  it("builds no store, nor does the library it saves to: no page listener, no read of local storage", async () => {
    const { listeners, reads } = await loadAfresh(() => import("./index"));
    expect(listeners).toEqual([]);
    expect(reads).toEqual([]);
  });
});
