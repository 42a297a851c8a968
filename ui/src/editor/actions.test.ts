import { describe, expect, it } from "vitest";

import type { ActionType } from "../types";
import { actionMenu, actionText, duplicateAction, makeAction, normalizeEditedData, UNREADABLE_NUMBER } from "./actions";

const move = (x: unknown, y: unknown, duration?: unknown) => (duration === undefined ? { x, y } : { x, y, duration });
const MAX = Number.MAX_SAFE_INTEGER;

describe("normalizeEditedData", () => {
  it.each<[string, string, unknown, unknown, unknown]>([
    // kind, case, edited, stored, saved
    ["Delay", "negative", "-5", 10, 0],
    ["Delay", "fraction rounded down", "12.7", 10, 12],
    ["Delay", "empty field", "", 10, 0],
    ["Delay", "not a number", "abc", 10, 10],
    ["Delay", "infinite", "1e400", 10, 10],
    ["Delay", "text the field cannot read", UNREADABLE_NUMBER, 10, 10],
    ["Delay", "unchanged number", 250, 10, 250],
    ["Delay", "above 2^53", "1e21", 10, MAX],
    ["Delay", "just above the safe range", String(2 ** 53 + 2), 10, MAX],
    ["MouseMoveAbsolute", "fraction kept", move("1.5", "-2.25", "7"), move(0, 0, 10), move(1.5, -2.25, 7)],
    ["MouseMoveRelative", "emptied X", move("", 4, 10), move(3, 4, 10), move(0, 4, 10)],
    ["MouseMoveRelative", "unreadable coordinates", move("x", "y", 10), move(3, 4, 10), move(3, 4, 10)],
    ["MouseMoveAbsolute", "coordinates the fields cannot read", move(UNREADABLE_NUMBER, UNREADABLE_NUMBER, 10), move(3, 4, 10), move(3, 4, 10)],
    ["MouseMoveAbsolute", "a duration the field cannot read", move(1, 2, UNREADABLE_NUMBER), move(1, 2, 30), move(1, 2, 0)],
    ["MouseMoveAbsolute", "no duration anywhere", move(1, 2), move(1, 2), move(1, 2, 0)],
    ["MouseMoveAbsolute", "duration from the stored move", move(1, 2), move(1, 2, 30), move(1, 2, 30)],
    ["MouseMoveAbsolute", "duration negative and fractional", move(1, 2, "-3.5"), move(1, 2, 30), move(1, 2, 0)],
    ["MouseMoveAbsolute", "duration rounded down", move(1, 2, "9.9"), move(1, 2, 30), move(1, 2, 9)],
    ["MouseMoveAbsolute", "duration not finite", move(1, 2, "abc"), move(1, 2, 30), move(1, 2, 0)],
    ["MouseMoveAbsolute", "duration above 2^53", move(1, 2, "1e300"), move(1, 2, 30), move(1, 2, MAX)],
    ["MouseMoveRelative", "extra members dropped", { ...move(1, 2, 3), note: "x" }, move(1, 2, 3), move(1, 2, 3)],
    ["MouseClick", "a known button", "Middle", "Left", "Middle"],
    ["MouseRelease", "an unknown button", "Foo", "Right", "Right"],
    ["MouseHold", "lower-case button", "left", "Right", "Right"],
    ["MouseScroll", "Up", "Up", "Down", "Up"],
    ["MouseScroll", "stored Left saved unchosen", "Left", "Left", "Down"],
    ["MouseScroll", "Right", "Right", "Right", "Down"],
    ["KeyPress", "40 characters", "k".repeat(40), "a", "k".repeat(32)],
    ["KeyDown", "empty text", "", "a", ""],
    ["KeyUp", "a cut through a surrogate pair cuts before it", "a".repeat(31) + "😀", "a", "a".repeat(31)],
    ["KeyUp", "a pair ending at the cut stays whole", "a".repeat(30) + "😀b", "a", "a".repeat(30) + "😀"],
    ["KeyDown", "a lone high surrogate becomes U+FFFD", "a\ud83d", "a", "a\ufffd"],
    ["KeyDown", "a lone low surrogate becomes U+FFFD", "\ude00b", "a", "\ufffdb"],
    ["Comment", "a cut through a surrogate pair cuts before it", "c".repeat(255) + "😀", "x", "c".repeat(255)],
    ["Comment", "a lone surrogate at the cut is replaced, not dropped", "c".repeat(255) + "\ud83dx", "x", "c".repeat(255) + "\ufffd"],
    ["Comment", "300 characters", "c".repeat(300), "x", "c".repeat(256)],
    ["Comment", "short", "hello", "x", "hello"],
    ["SkipPoint", "no options", "anything", null, null],
    ["SkipPoint", "no data stored", undefined, undefined, undefined],
    ["Teleport", "unknown kind", 5, "kept", "kept"],
  ])("%s: %s", (kind, _case, edited, stored, saved) => {
    expect(normalizeEditedData(kind, edited, stored)).toEqual(saved);
  });

  it("gives a move exactly x, y and duration", () => {
    expect(Object.keys(normalizeEditedData("MouseMoveRelative", { duration: 5, note: 1, y: 2, x: 1 }, move(0, 0, 0)) as object)).toEqual([
      "x",
      "y",
      "duration",
    ]);
  });
});

describe("makeAction", () => {
  it.each<[string, ActionType, unknown]>([
    ["Delay", "Delay", 10],
    ["Mouse Move", "MouseMoveAbsolute", { x: 0, y: 0, duration: 10 }],
    ["Mouse Offset", "MouseMoveRelative", { x: 0, y: 0, duration: 10 }],
    ["Mouse Click", "MouseClick", "Left"],
    ["Double Click", "MouseDoubleClick", "Left"],
    ["Mouse Hold", "MouseHold", "Left"],
    ["Mouse Release", "MouseRelease", "Left"],
    ["Mouse Scroll", "MouseScroll", "Down"],
    ["Key Down", "KeyDown", "a"],
    ["Key Up", "KeyUp", "a"],
    ["Key Press", "KeyPress", "a"],
    ["Comment", "Comment", "New section"],
    ["Skip Point", "SkipPoint", null],
  ])("palette %s", (label, type, data) => {
    const entry = actionMenu.find((item) => item.label === label);
    expect(entry?.type).toBe(type);
    const action = makeAction(type);
    expect(action).toEqual({ _id: expect.stringMatching(/^[0-9a-f-]{36}$/), type, data });
  });

  it("lists the palette in its order and draws a fresh id each time", () => {
    expect(actionMenu.map((item) => item.label)).toEqual([
      "Delay",
      "Mouse Move",
      "Mouse Offset",
      "Mouse Click",
      "Double Click",
      "Mouse Hold",
      "Mouse Release",
      "Mouse Scroll",
      "Key Down",
      "Key Up",
      "Key Press",
      "Comment",
      "Skip Point",
    ]);
    expect(makeAction("Delay")._id).not.toBe(makeAction("Delay")._id);
  });

  it("makes a move's new payloads independent of each other", () => {
    const first = makeAction("MouseMoveAbsolute");
    (first.data as { x: number }).x = 9;
    expect(makeAction("MouseMoveAbsolute").data).toEqual({ x: 0, y: 0, duration: 10 });
  });
});

describe("duplicateAction", () => {
  it("copies the data deeply under a fresh id, also without a data member", () => {
    const source = { _id: "a", type: "MouseMoveRelative" as const, data: { x: 1, y: 2, duration: 3 } };
    const copy = duplicateAction(source) as typeof source;
    copy.data.x = 50;
    expect(source.data.x).toBe(1);
    expect(copy._id).not.toBe("a");
    expect(duplicateAction({ _id: "s", type: "SkipPoint" })).toEqual({ _id: expect.any(String), type: "SkipPoint", data: undefined });
  });
});

describe("actionText", () => {
  it.each<[string, unknown, string, [string, string][]]>([
    // kind, data, row text, coloured parts
    ["MouseMoveRelative", { x: 5, y: -3, duration: 0 }, "Offset X:5, Y:-3, 0ms", [["coord", "X:5"], ["coord", "Y:-3"], ["time", "0ms"]]],
    ["MouseMoveAbsolute", { x: 1.5, y: 2, duration: 10 }, "Move to X:1.5, Y:2, 10ms", [["coord", "X:1.5"], ["coord", "Y:2"], ["time", "10ms"]]],
    ["MouseMoveAbsolute", { x: 3, y: 4 }, "Move to X:3, Y:4, 0ms", [["coord", "X:3"], ["coord", "Y:4"], ["time", "0ms"]]],
    ["Delay", 42, "Wait 42ms", [["time", "42ms"]]],
    ["MouseClick", "Left", "Click Left", [["button", "Left"]]],
    ["MouseDoubleClick", "Right", "DoubleClick Right", [["button", "Right"]]],
    ["MouseHold", "Middle", "Hold Middle", [["button", "Middle"]]],
    ["MouseRelease", "Left", "Release Left", [["button", "Left"]]],
    ["MouseScroll", "Left", "Scroll Left", [["scroll", "Left"]]],
    ["KeyDown", "a", "KeyDown [a]", [["key", "[a]"]]],
    ["KeyUp", "shift", "KeyUp [shift]", [["key", "[shift]"]]],
    ["KeyPress", "F9", "KeyPress [F9]", [["key", "[F9]"]]],
    ["Comment", "hi", "// hi", [["comment", "// hi"]]],
    ["SkipPoint", undefined, "Skip Point", [["skip", "Skip Point"]]],
    ["Teleport", 1, "Unknown Action", []],
  ])("%s", (type, data, text, coloured) => {
    const parts = actionText({ type, data });
    expect(parts.map((part) => part.text).join("")).toBe(text);
    expect(parts.filter((part) => part.tone).map((part) => [part.tone, part.text])).toEqual(coloured);
  });
});
