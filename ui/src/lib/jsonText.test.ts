import { describe, expect, it } from "vitest";

import { sameJsonText } from "./jsonText";

const shared = { x: 1, y: [2, 3] };

describe("sameJsonText", () => {
  it.each<[string, unknown, unknown]>([
    ["one object", shared, shared],
    ["equal objects", { a: 1, b: [1, { c: "x" }] }, { a: 1, b: [1, { c: "x" }] }],
    ["members in another order", { a: 1, b: 2 }, { b: 2, a: 1 }],
    ["members in another order with the same values", { a: 1, b: 1 }, { b: 1, a: 1 }],
    ["an undefined member and an absent one", { a: 1, b: undefined }, { a: 1 }],
    ["a function member and an absent one", { a: 1, f: () => 0 }, { a: 1 }],
    ["an undefined entry and null", [undefined], [null]],
    ["NaN and null", [NaN], [null]],
    ["Infinity and NaN", { x: Infinity }, { x: NaN }],
    ["another length", [1], [1, 1]],
    ["a changed payload", { a: [1] }, { a: [2] }],
    ["1 and the text 1", [1], ["1"]],
    ["an array and an object", [], {}],
    ["an object and null", {}, null],
    ["-0 and 0", { a: -0 }, { a: 0 }],
    ["a date and its text", { d: new Date(0) }, { d: "1970-01-01T00:00:00.000Z" }],
    ["two macros sharing their actions", { id: "m", actions: [shared, shared] }, { id: "m", actions: [shared, { ...shared }] }],
    ["a renamed macro", { id: "m", name: "a", actions: [shared] }, { id: "m", name: "b", actions: [shared] }],
  ])("agrees with the written texts for %s", (_case, a, b) => {
    const same = JSON.stringify(a) === JSON.stringify(b);
    expect(sameJsonText(a, b)).toBe(same);
    expect(sameJsonText(b, a)).toBe(same);
  });
});
