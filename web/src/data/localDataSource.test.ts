// LocalDataSource through the real stdio bridge on a real SQLite file in a temporary folder.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { LocalDataSource } from "./localDataSource";
import { MonotonicClock } from "./records";
import type { SqlHandle, SqlValue } from "./sqlHandle";
import { openTestDatabase, type TestDatabase } from "./testing/localStore";

const T0 = Date.UTC(2026, 4, 1, 8, 0, 0, 0);
const stamp = (n: number) => new Date(T0 + n).toISOString();
const A = "dev-owner-a";
const B = "user-b";

type Row = Record<string, unknown>;

/** A handle that records every statement it passes on. */
function recording(inner: SqlHandle): SqlHandle & { statements: string[] } {
  const statements: string[] = [];
  return {
    statements,
    execute(query, values) {
      statements.push(query);
      return inner.execute(query, values);
    },
    select(query, values) {
      statements.push(query);
      return inner.select(query, values);
    },
  };
}

describe("LocalDataSource", () => {
  let db: TestDatabase;
  let handle: SqlHandle & { statements: string[] };
  let ds: LocalDataSource;

  const raw = (query: string, values: SqlValue[] = []) => db.handle.select<Row>(query, values);
  const rowOf = async (table: string, key: string, id: string) =>
    (await raw(`SELECT * FROM ${table} WHERE ${key} = ?`, [id]))[0];
  const markAllSynced = async () => {
    for (const t of ["contacts", "rel_categories", "reminders"]) await db.handle.execute(`UPDATE ${t} SET synced = 1`);
  };

  /**
   * A data source on the test file whose clock hands out T0, T0+1 ms, ...; a later start opens
   * the file again through the bridge, as a new start of the app does.
   */
  async function start(again = false): Promise<LocalDataSource> {
    const clock = new MonotonicClock(() => T0);
    const source = new LocalDataSource({
      openDatabase: async () => (again ? db.reopen() : handle),
      client: () => {
        throw new Error("the local store's tests never reach the backend");
      },
      now: () => clock.now(),
    });
    await source.init();
    return source;
  }

  beforeEach(async () => {
    db = await openTestDatabase();
    handle = recording(db.handle);
    ds = await start();
  });

  afterEach(async () => {
    await db.dispose();
  });

  it("a first start creates the four tables with mode cloud; a second start changes nothing", async () => {
    const schema = () => raw("SELECT type, name, sql FROM sqlite_master ORDER BY name");
    const first = await schema();
    const tables = first.filter((r) => r.type === "table").map((r) => r.name);
    expect(tables).toEqual(["contacts", "rel_categories", "reminders", "sync_meta"]);
    // Beside the tables only the primary keys' own indexes: no secondary index.
    expect(first.filter((r) => r.type !== "table").every((r) => String(r.name).startsWith("sqlite_autoindex_"))).toBe(true);
    expect(ds.getSyncMode()).toBe("cloud");
    expect(await raw("SELECT * FROM sync_meta")).toEqual([]);

    await ds.createContact(A, { id: "c1", name: "甲" });
    const again = await start(true);
    expect(await schema()).toEqual(first);
    expect(again.getSyncMode()).toBe("cloud");
    expect((await again.readLocal(A)).contacts.map((c) => c.id)).toEqual(["c1"]);
  });

  it("reads an owner without rows as empty", async () => {
    await ds.createContact(B, { id: "b1", name: "乙" });
    expect(await ds.readLocal(A)).toEqual({ contacts: [], categories: [], reminders: {} });
  });

  it.each([
    [{ name: "甲" }, { company: "", role: "", phone: "" }],
    [{ name: "乙", company: "Acme" }, { company: "Acme", role: "", phone: "" }],
    [{ name: "丙", company: "Acme", role: "工程师", phone: "+86 123" }, { company: "Acme", role: "工程师", phone: "+86 123" }],
  ])("createContact %j stores the new row with its defaults", async (input, expected) => {
    await ds.createContact(A, { id: "c1", ...input });
    expect(await rowOf("contacts", "id", "c1")).toEqual({
      id: "c1",
      user_id: A,
      name: input.name,
      ...expected,
      industry: null,
      city: null,
      email: null,
      notes: null,
      resource_tags: null,
      met_at: null,
      birthday: null,
      preferences: null,
      strength: 50,
      last_contact_at: null,
      interaction_count: 0,
      category_id: null,
      is_demo: 0,
      created_at: stamp(0),
      updated_at: stamp(0),
      deleted_at: null,
      synced: 0,
    });
    const [loaded] = (await ds.readLocal(A)).contacts;
    expect(loaded).not.toHaveProperty("synced");
    expect(Object.keys(loaded)).toHaveLength(22);
  });

  it("an id that already exists fails with the bridge's error text", async () => {
    await ds.createContact(A, { id: "c1", name: "甲" });
    await expect(ds.createContact(A, { id: "c1", name: "乙" })).rejects.toThrow(
      /^error returned from database: \(code: 1555\) UNIQUE constraint failed: contacts\.id$/,
    );
    await ds.createCategory(A, { id: "k1", name: "同事", color: "#4aa3df", sort: 1 });
    await expect(ds.createCategory(A, { id: "k1", name: "x", color: "#000000", sort: 2 })).rejects.toThrow(
      /UNIQUE constraint failed: rel_categories\.id/,
    );
    expect((await rowOf("contacts", "id", "c1")).name).toBe("甲");
  });

  it("loads live rows only: contacts strongest first, categories by sort, enabled reminders", async () => {
    for (const [id, strength] of [["s10", 10], ["s90", 90], ["s50", 50], ["gone", 100]] as const) {
      await ds.createContact(A, { id, name: id });
      await db.handle.execute("UPDATE contacts SET strength = ? WHERE id = ?", [strength, id]);
    }
    await db.handle.execute("UPDATE contacts SET deleted_at = ? WHERE id = 'gone'", [stamp(99)]);
    for (const [id, sort] of [["k3", 3], ["k1", 1], ["k2", 2]] as const) {
      await ds.createCategory(A, { id, name: id, color: "#000000", sort });
    }
    await ds.deleteCategory(A, "k2");
    await ds.setReminder(A, "s10", { frequency_days: 7, enabled: 1 });
    await ds.setReminder(A, "s90", { frequency_days: 14, enabled: 0 });

    const loaded = await ds.load(A);
    expect(loaded.contacts.map((c) => c.id)).toEqual(["s90", "s50", "s10"]);
    expect(loaded.categories.map((c) => c.id)).toEqual(["k1", "k3"]);
    expect(loaded.reminders).toEqual({ s10: { frequency_days: 7, enabled: 1 } });
    expect(ds.lastSyncError()).toBeNull();
  });

  it("updateContact sets the patch, updated_at and synced 0 on the owner's row only", async () => {
    await ds.createContact(A, { id: "c1", name: "甲", company: "Acme" });
    await ds.createContact(B, { id: "c2", name: "乙" });
    await markAllSynced();

    await ds.updateContact(A, "c1", { last_contact_at: stamp(500), interaction_count: 1, company: null, city: "上海" });
    expect(await rowOf("contacts", "id", "c1")).toMatchObject({
      last_contact_at: stamp(500),
      interaction_count: 1,
      company: null,
      city: "上海",
      name: "甲",
      created_at: stamp(0),
      updated_at: stamp(2),
      synced: 0,
    });

    // Another owner's row and a missing row are left alone without error.
    await ds.updateContact(A, "c2", { name: "改" });
    await ds.updateContact(A, "nobody", { name: "改" });
    expect(await rowOf("contacts", "id", "c2")).toMatchObject({ name: "乙", synced: 1 });
  });

  it("a patch field outside the fixed list is refused before any statement", async () => {
    await ds.createContact(A, { id: "c1", name: "甲" });
    handle.statements.length = 0;
    const evil = { name: "x", "name = 'pwned', user_id": "y" } as never;
    await expect(ds.updateContact(A, "c1", evil)).rejects.toThrow("unknown contact field: name = 'pwned', user_id");
    await expect(ds.updateCategory(A, "k1", { sort: 5 } as never)).rejects.toThrow("unknown category field: sort");
    expect(handle.statements).toEqual([]);
    expect((await rowOf("contacts", "id", "c1")).name).toBe("甲");
  });

  it("bulkAssignCategory sets and clears category_id on the listed rows of the owner", async () => {
    for (const id of ["c1", "c2", "c3"]) await ds.createContact(A, { id, name: id });
    await ds.createContact(B, { id: "b1", name: "b1" });
    await markAllSynced();

    await ds.bulkAssignCategory(A, ["c1", "c2", "b1"], "k1");
    const cat = async (id: string) => (await rowOf("contacts", "id", id)) as Row;
    expect(await cat("c1")).toMatchObject({ category_id: "k1", updated_at: stamp(4), synced: 0 });
    expect(await cat("c2")).toMatchObject({ category_id: "k1", updated_at: stamp(4), synced: 0 });
    expect(await cat("c3")).toMatchObject({ category_id: null, synced: 1 });
    expect(await cat("b1")).toMatchObject({ category_id: null, synced: 1 });

    await ds.bulkAssignCategory(A, ["c2"], null);
    expect(await cat("c2")).toMatchObject({ category_id: null, updated_at: stamp(5) });
  });

  it("createCategory and updateCategory write their rows; an empty patch sends no statement and starts no sync", async () => {
    await ds.createCategory(A, { id: "k1", name: "同事", color: "#4aa3df", sort: 3 });
    expect(await rowOf("rel_categories", "id", "k1")).toEqual({
      id: "k1",
      user_id: A,
      name: "同事",
      color: "#4aa3df",
      sort: 3,
      preset_key: "",
      created_at: stamp(0),
      updated_at: stamp(0),
      deleted_at: null,
      synced: 0,
    });
    await markAllSynced();

    await ds.updateCategory(A, "k1", { color: "#e0504f" });
    expect(await rowOf("rel_categories", "id", "k1")).toMatchObject({
      name: "同事",
      color: "#e0504f",
      updated_at: stamp(1),
      synced: 0,
    });
    await markAllSynced();

    const sync = vi.spyOn(ds, "sync");
    handle.statements.length = 0;
    await ds.updateCategory(A, "k1", {});
    await ds.updateCategory(A, "k1", { name: undefined });
    expect(handle.statements).toEqual([]);
    expect(sync).not.toHaveBeenCalled();
    expect(await rowOf("rel_categories", "id", "k1")).toMatchObject({ updated_at: stamp(1), synced: 1 });
  });

  it("deleteCategory marks the category deleted and uncategorizes the owner's contacts, deleted ones included", async () => {
    await ds.createCategory(A, { id: "k1", name: "同事", color: "#4aa3df", sort: 1 });
    for (const id of ["c1", "c2", "c3", "c4"]) await ds.createContact(A, { id, name: id });
    await ds.createContact(B, { id: "b1", name: "b1" });
    await ds.bulkAssignCategory(A, ["c1", "c2", "c3"], "k1");
    await db.handle.execute("UPDATE contacts SET category_id = 'k1' WHERE id = 'b1'");
    await db.handle.execute("UPDATE contacts SET deleted_at = ? WHERE id = 'c3'", [stamp(50)]);
    await markAllSynced();
    const pendingBefore = await ds.pendingCount(A);

    await ds.deleteCategory(A, "k1");
    const now = stamp(7);
    expect(await rowOf("rel_categories", "id", "k1")).toMatchObject({ deleted_at: now, updated_at: now, synced: 0 });
    for (const id of ["c1", "c2", "c3"]) {
      expect(await rowOf("contacts", "id", id)).toMatchObject({ category_id: null, updated_at: now, synced: 0 });
    }
    expect(await rowOf("contacts", "id", "c4")).toMatchObject({ synced: 1 });
    expect(await rowOf("contacts", "id", "b1")).toMatchObject({ category_id: "k1", synced: 1 });
    expect(await ds.pendingCount(A)).toBe(pendingBefore + 4);
    expect((await ds.readLocal(A)).categories).toEqual([]);
  });

  it("setReminder inserts, updates the same row, revives a deleted one and keeps its owner", async () => {
    await ds.setReminder(A, "c1", { frequency_days: 30, enabled: 1 });
    expect(await rowOf("reminders", "contact_id", "c1")).toEqual({
      contact_id: "c1",
      user_id: A,
      frequency_days: 30,
      enabled: 1,
      updated_at: stamp(0),
      deleted_at: null,
      synced: 0,
    });

    await ds.setReminder(A, "c1", { frequency_days: 14, enabled: 0 });
    expect(await rowOf("reminders", "contact_id", "c1")).toMatchObject({ frequency_days: 14, enabled: 0, updated_at: stamp(1) });
    expect((await ds.readLocal(A)).reminders).toEqual({});

    await markAllSynced();
    await db.handle.execute("UPDATE reminders SET deleted_at = ?, user_id = ?", [stamp(40), B]);
    await ds.setReminder(A, "c1", { frequency_days: 60, enabled: 1 });
    expect(await raw("SELECT * FROM reminders")).toEqual([
      { contact_id: "c1", user_id: B, frequency_days: 60, enabled: 1, updated_at: stamp(2), deleted_at: null, synced: 0 },
    ]);
  });

  it("claimAccount moves every row of one owner, deleted ones included, and marks them unsynced", async () => {
    await ds.createContact(A, { id: "c1", name: "c1" });
    await ds.createContact(A, { id: "c2", name: "c2" });
    await ds.createCategory(A, { id: "k1", name: "k1", color: "#000000", sort: 1 });
    await ds.setReminder(A, "c1", { frequency_days: 7, enabled: 1 });
    await ds.createContact("someone-else", { id: "x1", name: "x1" });
    await db.handle.execute("UPDATE contacts SET deleted_at = ? WHERE id = 'c2'", [stamp(9)]);
    await ds.deleteCategory(A, "k1");
    await markAllSynced();
    const everything = () =>
      raw(
        "SELECT 'contacts' AS t, id AS k, user_id, synced FROM contacts UNION ALL " +
          "SELECT 'rel_categories', id, user_id, synced FROM rel_categories UNION ALL " +
          "SELECT 'reminders', contact_id, user_id, synced FROM reminders ORDER BY t, k",
      );

    const before = await everything();
    await ds.claimAccount(A, A);
    expect(await everything()).toEqual(before);

    await ds.claimAccount(A, B);
    expect(await everything()).toEqual([
      { t: "contacts", k: "c1", user_id: B, synced: 0 },
      { t: "contacts", k: "c2", user_id: B, synced: 0 },
      { t: "contacts", k: "x1", user_id: "someone-else", synced: 1 },
      { t: "rel_categories", k: "k1", user_id: B, synced: 0 },
      { t: "reminders", k: "c1", user_id: B, synced: 0 },
    ]);
    expect(await ds.pendingCount(B)).toBe(4);
    expect(await ds.pendingCount(A)).toBe(0);
  });

  it("sync mode: stored, read back at the next start, and in local mode writes still count as pending", async () => {
    await ds.setSyncMode(A, "local");
    expect(ds.getSyncMode()).toBe("local");
    expect(await ds.cursor("sync_mode")).toBe("local");
    expect(await ds.sync(A)).toBe(false);

    await ds.createContact(A, { id: "c1", name: "c1" });
    await ds.setReminder(A, "c1", { frequency_days: 7, enabled: 1 });
    expect(await ds.pendingCount(A)).toBe(2);
    expect((await start(true)).getSyncMode()).toBe("local");

    await ds.setSyncMode(A, "cloud");
    expect((await start(true)).getSyncMode()).toBe("cloud");
    await expect(ds.setSyncMode(A, "elsewhere" as never)).rejects.toThrow("unknown sync mode: elsewhere");
    expect(ds.getSyncMode()).toBe("cloud");
  });

  it("cursor and setCursor keep one value per key; missing and empty read as empty text", async () => {
    expect(await ds.cursor("pull_contacts")).toBe("");
    await ds.setCursor("pull_contacts", stamp(1));
    await ds.setCursor("pull_contacts", stamp(2));
    expect(await ds.cursor("pull_contacts")).toBe(stamp(2));
    await db.handle.execute("INSERT INTO sync_meta (key, value) VALUES ('pull_reminders', NULL)");
    expect(await ds.cursor("pull_reminders")).toBe("");
    expect(await raw("SELECT COUNT(*) AS n FROM sync_meta")).toEqual([{ n: 2 }]);
  });

  it("load keeps a failed sync's message as the last sync error and still returns the local rows", async () => {
    await ds.createContact(A, { id: "c1", name: "c1" });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    vi.spyOn(ds, "sync").mockRejectedValueOnce(new Error("push contacts: offline"));
    try {
      expect((await ds.load(A)).contacts.map((c) => c.id)).toEqual(["c1"]);
      expect(ds.lastSyncError()).toBe("push contacts: offline");
      expect(warn).toHaveBeenCalledWith("[sync] load 时同步失败(离线可用):", expect.any(Error));
      await ds.load(A);
      expect(ds.lastSyncError()).toBeNull();
    } finally {
      warn.mockRestore();
    }
  });

  it.each([
    ["a write's background sync", (s: LocalDataSource) => s.createContact(A, { id: "c9", name: "c9" }), "[sync] 后台同步失败:"],
    ["switching to cloud", (s: LocalDataSource) => s.setSyncMode(A, "cloud"), "[sync] 切云端后同步失败:"],
  ])("a failed sync after %s is only logged", async (_what, operation, line) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const failure = new Error("pull contacts: offline");
    vi.spyOn(ds, "sync").mockRejectedValue(failure);
    try {
      await expect(operation(ds)).resolves.toBeUndefined();
      await vi.waitFor(() => expect(warn).toHaveBeenCalledWith(line, failure));
    } finally {
      warn.mockRestore();
    }
  });

  it("two writes within one millisecond get different updated_at from the page clock", async () => {
    const pageClocked = new LocalDataSource({
      openDatabase: async () => handle,
      client: () => {
        throw new Error("the local store's tests never reach the backend");
      },
    });
    await pageClocked.init();
    await pageClocked.createContact(A, { id: "c1", name: "c1" });
    vi.useFakeTimers({ toFake: ["Date"] });
    try {
      vi.setSystemTime(Date.now() + 60_000);
      await pageClocked.updateContact(A, "c1", { city: "北京" });
      const first = (await rowOf("contacts", "id", "c1")).updated_at as string;
      await pageClocked.updateContact(A, "c1", { city: "上海" });
      const second = (await rowOf("contacts", "id", "c1")).updated_at as string;
      expect(second > first).toBe(true);
      expect(Date.parse(second) - Date.parse(first)).toBe(1);
    } finally {
      vi.useRealTimers();
    }
  });

  it("subscribe syncs every 45 s, first after 45 s, and reports runs that pulled something", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    try {
      const sync = vi.spyOn(ds, "sync").mockResolvedValueOnce(false).mockResolvedValueOnce(true).mockRejectedValueOnce(new Error("x"));
      const changed = vi.fn();
      const unsubscribe = ds.subscribe(A, changed);
      await vi.advanceTimersByTimeAsync(44_999);
      expect(sync).not.toHaveBeenCalled();
      await vi.advanceTimersByTimeAsync(1);
      expect(sync).toHaveBeenCalledTimes(1);
      expect(changed).not.toHaveBeenCalled();
      await vi.advanceTimersByTimeAsync(45_000);
      expect(changed).toHaveBeenCalledTimes(1);
      await vi.advanceTimersByTimeAsync(45_000);
      expect(sync).toHaveBeenCalledTimes(3);
      expect(changed).toHaveBeenCalledTimes(1);
      unsubscribe();
      await vi.advanceTimersByTimeAsync(200_000);
      expect(sync).toHaveBeenCalledTimes(3);
    } finally {
      vi.useRealTimers();
    }
  });
});
