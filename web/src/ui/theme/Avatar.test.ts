import { describe, expect, it } from "vitest";
import { avatarBackground } from "./Avatar";

describe("avatarBackground", () => {
  it.each([
    ["#e0504f", "radial-gradient(circle at 35% 30%, #e0504f, #e0504f99)"],
    ["#ABC", "radial-gradient(circle at 35% 30%, #AABBCC, #AABBCC99)"],
    ["#c9953a24", "radial-gradient(circle at 35% 30%, #c9953a, #c9953a99)"],
    ["teal", "radial-gradient(circle at 35% 30%, teal, teal)"],
  ])("%s", (color, expected) => {
    expect(avatarBackground(color)).toBe(expected);
  });
});
