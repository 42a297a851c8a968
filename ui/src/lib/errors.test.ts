import { describe, expect, it } from "vitest";

import { errorMessage, errorText } from "./errors";

describe("errorText and errorMessage", () => {
  it.each([
    ["a text as it is, carrying no message", "x", "x", undefined],
    ["a blank message falls back to the plain form", { message: "  " }, "[object Object]", undefined],
    ["an empty Error message falls back to the plain form", new Error(""), "Error", undefined],
    ["a message kept untrimmed", { message: " m " }, " m ", " m "],
    ["an Error's message", new Error("e"), "e", "e"],
    ["a message that is not a text", { message: 7 }, "[object Object]", undefined],
    ["a number", 42, "42", undefined],
    ["null", null, "null", undefined],
    ["undefined", undefined, "undefined", undefined],
  ])("%s", (_, error, text, message) => {
    expect(errorText(error)).toBe(text);
    expect(errorMessage(error)).toBe(message);
  });
});
