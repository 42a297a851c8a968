import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { toast } from "../components/ui/toaster";
import type { Channel } from "../shell";
import { initialScript, useStore } from "../store";
import { installFakeBridge, removeFakeBridge, settle } from "../test/fakeBridge";
import { SettingsMain } from "./SettingsMain";

// A bridge whose updater calls wait until the test settles them, so every state in between shows.
function installUpdaterBridge() {
  const pending = new Map<string, { resolve: (value: unknown) => void; reject: (error: unknown) => void; args: Record<string, unknown> }>();
  const bridge = installFakeBridge((cmd, args) => {
    if (cmd === "restart_app") return null;
    return new Promise((resolve, reject) => pending.set(cmd, { resolve, reject, args }));
  });
  const take = (cmd: string) => {
    const call = pending.get(cmd);
    if (!call) throw new Error(`${cmd} was not called`);
    pending.delete(cmd);
    return call;
  };
  return {
    get calls() {
      return bridge.calls.map((call) => call.cmd);
    },
    settle: async (cmd: string, outcome: { value?: unknown; error?: unknown }) => {
      const call = take(cmd);
      await act(async () => {
        if ("error" in outcome) call.reject(outcome.error);
        else call.resolve(outcome.value ?? null);
        await settle();
      });
    },
    args: (cmd: string) => pending.get(cmd)!.args,
    channel: () => pending.get("plugin:updater|download_and_install")!.args.onEvent as Channel,
  };
}

// A busy two-core machine can take seconds for the first render; the default bound of 5 s is too tight.
vi.setConfig({ testTimeout: 60_000 });

const updateButton = () => screen.getAllByRole("button").find((b) => b.closest("section")?.querySelector("h2")?.textContent === "Version")!;

beforeEach(() => {
  localStorage.clear();
  useStore.setState({ activeScript: initialScript, comboHotkey: "F9", toggleHotkey: "F10", isActive: false, currentView: "settings", isMuted: false });
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  removeFakeBridge();
  vi.restoreAllMocks();
});

describe("the update flow", () => {
  it("checks on creation: Checking updates..., then Up to date, and a click checks again", async () => {
    const shell = installUpdaterBridge();
    render(<SettingsMain />);
    expect(updateButton().textContent).toBe("Checking updates...");
    expect(updateButton()).toHaveProperty("disabled", true);
    await shell.settle("plugin:updater|check", { value: null });
    expect(updateButton().textContent).toBe("Up to date");
    fireEvent.click(updateButton());
    expect(updateButton().textContent).toBe("Checking updates...");
    expect(shell.calls).toEqual(["plugin:updater|check", "plugin:updater|check"]);
  });

  it("installs an offered update with its progress, then restarts", async () => {
    const shell = installUpdaterBridge();
    render(<SettingsMain />);
    const handle = { rid: 7, version: "0.0.21", currentVersion: "0.0.20" };
    await shell.settle("plugin:updater|check", { value: handle });
    expect(updateButton().textContent).toBe("Version 0.0.21 available - Click to install");
    fireEvent.click(updateButton());
    expect(updateButton().textContent).toBe("Downloading 0%");
    expect(shell.args("plugin:updater|download_and_install").rid).toBe(7);
    const channel = shell.channel();
    const shown: string[] = [];
    for (const message of [{ event: "Started", data: { contentLength: 300 } }, ...Array(3).fill({ event: "Progress", data: { chunkLength: 100 } })]) {
      act(() => channel.onmessage(message));
      shown.push(updateButton().textContent!);
    }
    expect(shown).toEqual(["Downloading 0%", "Downloading 33%", "Downloading 67%", "Downloading 100%"]);
    act(() => channel.onmessage({ event: "Finished" }));
    expect(shell.calls).not.toContain("restart_app");
    await shell.settle("plugin:updater|download_and_install", { value: null });
    expect(shell.calls).toEqual(["plugin:updater|check", "plugin:updater|download_and_install", "restart_app"]);
  });

  it("still restarts when the view was left during the download", async () => {
    const shell = installUpdaterBridge();
    const view = render(<SettingsMain />);
    await shell.settle("plugin:updater|check", { value: { rid: 7, version: "0.0.21" } });
    fireEvent.click(updateButton());
    view.unmount();
    await shell.settle("plugin:updater|download_and_install", { value: null });
    expect(shell.calls.at(-1)).toBe("restart_app");
  });

  it.each([
    ["a check failure", "plugin:updater|check", "error sending request", "Update failed: error sending request"],
    ["a tampered package", "plugin:updater|download_and_install", "The signature verification failed", "Update failed: The signature verification failed. Please reinstall the app manually from the latest release."],
  ])("%s shows the error, and a click checks again", async (_, failing, error, text) => {
    const shell = installUpdaterBridge();
    render(<SettingsMain />);
    if (failing === "plugin:updater|check") {
      await shell.settle(failing, { error });
    } else {
      await shell.settle("plugin:updater|check", { value: { rid: 7, version: "0.0.21" } });
      fireEvent.click(updateButton());
      await shell.settle(failing, { error });
    }
    expect(updateButton().textContent).toBe(text);
    expect(shell.calls).not.toContain("restart_app");
    fireEvent.click(updateButton());
    expect(updateButton().textContent).toBe("Checking updates...");
  });
});

describe("the other settings", () => {
  it("records a hotkey into the store, Escape keeps it and Backspace empties it", async () => {
    installUpdaterBridge();
    render(<SettingsMain />);
    const field = () => screen.getAllByRole("textbox")[0] as HTMLInputElement;
    fireEvent.click(field().parentElement!);
    expect(field().value).toBe("Recording...");
    fireEvent.keyDown(window, { key: "Shift", shiftKey: true });
    expect(field().value).toBe("Recording...");
    fireEvent.keyDown(window, { key: "F2", shiftKey: true });
    expect(useStore.getState().comboHotkey).toBe("Shift+F2");
    expect(field().value).toBe("Shift+F2");
    fireEvent.click(field().parentElement!);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(useStore.getState().comboHotkey).toBe("Shift+F2");
    fireEvent.click(field().parentElement!);
    fireEvent.keyDown(window, { key: "Backspace" });
    expect(useStore.getState().comboHotkey).toBe("");
    expect(field().value).toBe("None");
  });

  it.each<[string, 0 | 1, { key: string; ctrlKey?: boolean }, string | null, string | null]>([
    // case, field (0 the default trigger, 1 the toggle), key pressed, the open macro's own trigger,
    // the reason (null: taken)
    ["the default trigger on the toggle's key", 0, { key: "F10" }, null, 'The Active Hotkey "F10" names the same keys'],
    ["the toggle on the default trigger's key", 1, { key: "F9" }, null, 'The Default Actions Hotkey "F9" names the same keys'],
    ["the toggle on the open macro's trigger", 1, { key: "x", ctrlKey: true }, "ctrl+x", `The open macro's trigger "ctrl+x" names the same keys`],
    // A press of Control with F10 runs the macro; F10 alone arms and disarms.
    ["the default trigger with one key more than the toggle", 0, { key: "F10", ctrlKey: true }, null, null],
    ["the toggle with one key more than the open macro's trigger", 1, { key: "F9", ctrlKey: true }, "f9+shift", null],
  ])("refuses %s, saying why, and keeps the hotkey before", (_case, index, press, ownTrigger, reason) => {
    const refused = vi.spyOn(toast, "error");
    installUpdaterBridge();
    useStore.setState({ activeScript: { ...initialScript, ...(ownTrigger === null ? {} : { trigger_hotkey: ownTrigger }) } });
    render(<SettingsMain />);
    const field = screen.getAllByRole("textbox")[index] as HTMLInputElement;
    const before = field.value;
    fireEvent.click(field.parentElement!);
    fireEvent.keyDown(window, press);
    const state = useStore.getState();
    const recorded = (press.ctrlKey ? "Ctrl+" : "") + press.key;
    expect([state.comboHotkey, state.toggleHotkey][index]).toBe(reason === null ? recorded : before);
    expect(field.value).toBe(reason === null ? recorded : before);
    if (reason === null) {
      expect(refused).not.toHaveBeenCalled();
    } else {
      expect(refused).toHaveBeenCalledWith(`The hotkey "${recorded}" cannot be used here`, {
        id: "hotkey-key-refused",
        description: `${reason}: one press cannot both run the macro and arm or disarm it. The hotkey before stays.`,
      });
    }
  });

  it("the sound switch sets isMuted to the opposite of its state", () => {
    installUpdaterBridge();
    render(<SettingsMain />);
    const sound = screen.getByRole("switch", { name: "App Sound" });
    expect(sound.getAttribute("aria-checked")).toBe("true");
    fireEvent.click(sound);
    expect(useStore.getState().isMuted).toBe(true);
    fireEvent.click(sound);
    expect(useStore.getState().isMuted).toBe(false);
  });
});
