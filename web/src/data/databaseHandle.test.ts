// DatabaseHandle through the real stdio bridge program: the wire contract the local store relies on.
import { existsSync } from "node:fs";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import DatabaseHandle, { type Invoke } from "./databaseHandle";
import { startStdioBridge, type StdioBridge } from "./testing/stdioBridge";

let bridge: StdioBridge;
let invoke: Invoke;

beforeEach(() => {
  bridge = startStdioBridge();
  invoke = (cmd, args) => bridge.invoke(cmd, args);
});

afterEach(async () => {
  delete (globalThis as { __KINMAP_HOST__?: unknown }).__KINMAP_HOST__;
  await bridge.stop();
});

describe("DatabaseHandle", () => {
  it("loads through the host bridge object by default and creates the file in the data directory", async () => {
    (globalThis as { __KINMAP_HOST__?: unknown }).__KINMAP_HOST__ = { invoke };
    const db = await DatabaseHandle.load("sqlite:kinmap.db");
    expect(db.path).toBe("sqlite:kinmap.db");
    expect(existsSync(join(bridge.dataDirectory, "kinmap.db"))).toBe(true);
  });

  it("executes, selects with converted values in column order, and defaults values to []", async () => {
    const db = await DatabaseHandle.load("sqlite:kinmap.db", { invoke });
    await db.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, n INTEGER, s TEXT, flag, extra)");
    expect(await db.execute("INSERT INTO t (n, s, flag, extra) VALUES (?, ?, ?, ?)", [50, 50, true, null])).toEqual({
      rowsAffected: 1,
      lastInsertId: 1,
    });
    // Two placeholders, one value: the second stays NULL.
    expect(await db.execute("INSERT INTO t (n, s) VALUES (?, ?)", [7])).toEqual({ rowsAffected: 1, lastInsertId: 2 });

    const rows = await db.select("SELECT s, n, flag, extra, id FROM t ORDER BY id");
    expect(rows).toEqual([
      { s: "50.0", n: 50, flag: "true", extra: null, id: 1 },
      { s: null, n: 7, flag: null, extra: null, id: 2 },
    ]);
    expect(Object.keys(rows[0]!)).toEqual(["s", "n", "flag", "extra", "id"]);
    expect(await db.select<{ c: number }>("SELECT COUNT(*) AS c FROM t WHERE n = ?", [50])).toEqual([{ c: 1 }]);
  });

  it("rejects with the host's error text", async () => {
    const db = DatabaseHandle.get("sqlite:never.db", { invoke });
    await expect(db.select("SELECT 1")).rejects.toBe("database sqlite:never.db not loaded");
    const loaded = await DatabaseHandle.load("sqlite:kinmap.db", { invoke });
    await expect(loaded.execute("SELEC 1")).rejects.toMatch(/^error returned from database: \(code: 1\) near "SELEC"/);
  });

  it("get invokes nothing; close takes its own db argument, not the handle's path", async () => {
    const calls: [string, Record<string, unknown>][] = [];
    const recording: Invoke = (cmd, args) => {
      calls.push([cmd, args]);
      return invoke(cmd, args);
    };
    const kinmap = await DatabaseHandle.load("sqlite:kinmap.db", { invoke: recording });
    await DatabaseHandle.load("sqlite:other.db", { invoke: recording });
    const other = DatabaseHandle.get("sqlite:other.db", { invoke: recording });
    expect(calls).toHaveLength(2);

    expect(await kinmap.close("sqlite:other.db")).toBe(true);
    expect(await kinmap.select("SELECT 1 AS one")).toEqual([{ one: 1 }]);
    await expect(other.select("SELECT 1")).rejects.toMatch(/closed/);

    expect(await kinmap.close()).toBe(true);
    expect(calls.at(-1)).toEqual(["plugin:sql|close", {}]);
    await expect(kinmap.execute("SELECT 1")).rejects.toMatch(/closed/);
    // Loading the name again opens a fresh pool.
    const reopened = await DatabaseHandle.load("sqlite:kinmap.db", { invoke: recording });
    expect(await reopened.select("SELECT 2 AS two")).toEqual([{ two: 2 }]);
  });
});
