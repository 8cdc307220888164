import { describe, expect, it } from "vitest";
import { categoryDisplayName, MonotonicClock, newId, nowIso } from "./records";

describe("categoryDisplayName", () => {
  it.each([
    [{ name: "同事", preset_key: "core" }, "同事"],
    [{ name: "", preset_key: "strong" }, "强"],
    [{ name: null, preset_key: "core" }, "核心"],
    [{ name: "", preset_key: "normal" }, "普通"],
    [{ name: "", preset_key: "" }, "未命名"],
    [{ name: null, preset_key: "vip" }, "未命名"],
    // Names inherited from Object.prototype are not preset keys.
    [{ name: "", preset_key: "toString" }, "未命名"],
  ])("%j shows as %s", (category, shown) => {
    expect(categoryDisplayName(category)).toBe(shown);
  });
});

describe("MonotonicClock", () => {
  it("never repeats or goes back, whatever the wall clock does", () => {
    const wall = [1000, 1000, 1000, 999, 500, 1010, 1010];
    let i = 0;
    const clock = new MonotonicClock(() => wall[i++]);
    expect(Array.from(wall, () => clock.nowMs())).toEqual([1000, 1001, 1002, 1003, 1004, 1010, 1011]);
  });

  it("gives ISO-8601 UTC text with milliseconds", () => {
    const clock = new MonotonicClock(() => Date.UTC(2026, 0, 2, 3, 4, 5, 6));
    expect(clock.now()).toBe("2026-01-02T03:04:05.006Z");
    expect(clock.now()).toBe("2026-01-02T03:04:05.007Z");
  });

  it("the page clock orders a burst of writes strictly as text", () => {
    const stamps = Array.from({ length: 50 }, () => nowIso());
    for (let k = 1; k < stamps.length; k++) expect(stamps[k] > stamps[k - 1]).toBe(true);
    expect(stamps[0]).toMatch(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
  });
});

describe("newId", () => {
  const uuidV4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
  const check = () => {
    const ids = new Set(Array.from({ length: 100 }, () => newId()));
    expect(ids.size).toBe(100);
    for (const id of ids) expect(id).toMatch(uuidV4);
  };

  it("is a canonical lower-case version-4 UUID, different each time", check);

  it("makes the same form where randomUUID is missing (pages outside a secure context)", () => {
    Object.defineProperty(globalThis.crypto, "randomUUID", { value: undefined, configurable: true });
    try {
      check();
    } finally {
      delete (globalThis.crypto as { randomUUID?: unknown }).randomUUID;
    }
    expect(typeof globalThis.crypto.randomUUID).toBe("function");
  });
});
