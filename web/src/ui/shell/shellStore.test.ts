// The shell's logic through its test harness, storing into a real LocalDataSource over the real
// bridge program. A failing store is provoked by letting one call fail before it reaches the
// data source.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { Contact, LoadResult } from "../../data/records";
import { createTestShell, MemoryStorage, type TestShell } from "./testing/createTestShell";
import { startLocalSource, type TestLocalSource } from "./testing/localSource";
import { DEVICE_ID_KEY } from "./deviceIdentity";
import type { ShellState } from "./shellTypes";

const DEVICE = "dev-7d0f4a51-2f55-4c34-9d59-9b1f8a0c3e21";

let local: TestLocalSource;
beforeEach(async () => {
  local = await startLocalSource();
});
afterEach(async () => {
  await local.stop();
});

function storageWithDevice(): MemoryStorage {
  const storage = new MemoryStorage();
  storage.setItem(DEVICE_ID_KEY, DEVICE);
  return storage;
}

async function startedShell(options: Partial<Parameters<typeof createTestShell>[0]> = {}): Promise<TestShell> {
  const t = createTestShell({ dataSource: local.dataSource, storage: storageWithDevice(), ...options });
  await t.settled();
  return t;
}

interface Fixture {
  ann: string;
  ben: string;
  work: string;
  family: string;
}

/** Two contacts and two categories (sort 3 and 7) of the device; Ben is in "family". */
async function seed(owner = DEVICE): Promise<Fixture> {
  const ds = local.dataSource;
  const f: Fixture = {
    ann: crypto.randomUUID(),
    ben: crypto.randomUUID(),
    work: crypto.randomUUID(),
    family: crypto.randomUUID(),
  };
  await ds.createContact(owner, { id: f.ann, name: "Ann", company: "Acme", role: "", phone: "" });
  await ds.createContact(owner, { id: f.ben, name: "Ben", company: "", role: "", phone: "" });
  await ds.createCategory(owner, { id: f.work, name: "Work", color: "#4aa3df", sort: 3 });
  await ds.createCategory(owner, { id: f.family, name: "Family", color: "#e0504f", sort: 7 });
  await ds.bulkAssignCategory(owner, [f.ben], f.family);
  return f;
}

const contact = (s: ShellState, id: string) => s.contacts.find((c) => c.id === id) as Contact;
const lists = (s: ShellState) => ({
  contacts: s.contacts,
  categories: s.categories,
  reminders: s.reminders,
  selected: s.selected,
});

interface OperationCase {
  name: string;
  /** Selected before the operation. */
  select?: keyof Fixture;
  act: (t: TestShell, f: Fixture) => Promise<unknown>;
  /** Checked right after the call, before the store answers. */
  atOnce: (s: ShellState, f: Fixture) => void;
  store: [op: string, args: (f: Fixture) => unknown[]];
  notice: string | null;
  /** Checked on a fresh load from the database. */
  stored: (r: LoadResult, f: Fixture) => void;
  failNotice: string;
}

const cases: OperationCase[] = [
  {
    name: "assignCategory to a category",
    select: "ann",
    act: (t, f) => t.shell.assignCategory(f.ann, f.work),
    atOnce: (s, f) => {
      expect(contact(s, f.ann).category_id).toBe(f.work);
      expect(s.selected?.category_id).toBe(f.work);
    },
    store: ["updateContact", (f) => [DEVICE, f.ann, { category_id: f.work }]],
    notice: "已归类",
    stored: (r, f) => expect(r.contacts.find((c) => c.id === f.ann)?.category_id).toBe(f.work),
    failNotice: "归类失败，已撤销",
  },
  {
    name: "assignCategory to none",
    act: (t, f) => t.shell.assignCategory(f.ben, null),
    atOnce: (s, f) => expect(contact(s, f.ben).category_id).toBeNull(),
    store: ["updateContact", (f) => [DEVICE, f.ben, { category_id: null }]],
    notice: "已取消分类",
    stored: (r, f) => expect(r.contacts.find((c) => c.id === f.ben)?.category_id).toBeNull(),
    failNotice: "归类失败，已撤销",
  },
  {
    name: "assignCategoryBulk removing the category of three ids, selection untouched",
    select: "ben",
    act: (t, f) => t.shell.assignCategoryBulk([f.ann, f.ben, "no-such-contact"], null),
    atOnce: (s, f) => {
      expect(s.contacts.map((c) => c.category_id)).toEqual([null, null]);
      expect(s.selected?.category_id).toBe(f.family);
    },
    store: ["bulkAssignCategory", (f) => [DEVICE, [f.ann, f.ben, "no-such-contact"], null]],
    notice: "已归类 3 人",
    stored: (r) => expect(r.contacts.map((c) => c.category_id)).toEqual([null, null]),
    failNotice: "批量归类失败，已撤销",
  },
  {
    name: "logContact",
    select: "ann",
    act: (t, f) => t.shell.logContact(f.ann),
    atOnce: (s, f) => {
      expect(contact(s, f.ann)).toMatchObject({ interaction_count: 1, last_contact_at: "2026-01-15T09:00:00.000Z" });
      expect(s.selected).toMatchObject({ interaction_count: 1 });
    },
    store: [
      "updateContact",
      (f) => [DEVICE, f.ann, { last_contact_at: "2026-01-15T09:00:00.000Z", interaction_count: 1 }],
    ],
    notice: "已记录一次联系",
    stored: (r, f) =>
      expect(r.contacts.find((c) => c.id === f.ann)).toMatchObject({
        interaction_count: 1,
        last_contact_at: "2026-01-15T09:00:00.000Z",
      }),
    failNotice: "记录失败，已撤销",
  },
  {
    name: "createContact",
    act: (t) => t.shell.createContact("Dora", "Globex", "", ""),
    atOnce: (s) =>
      expect(s.contacts[0]).toMatchObject({
        name: "Dora",
        user_id: DEVICE,
        company: "Globex",
        role: null,
        phone: null,
        strength: 50,
        interaction_count: 0,
        is_demo: 0,
        category_id: null,
        last_contact_at: null,
        created_at: "2026-01-15T09:00:00.000Z",
        updated_at: "2026-01-15T09:00:00.000Z",
      }),
    store: ["createContact", () => [DEVICE, { id: expect.any(String), name: "Dora", company: "Globex", role: "", phone: "" }]],
    notice: "已创建「Dora」",
    stored: (r) => expect(r.contacts.find((c) => c.name === "Dora")).toMatchObject({ company: "Globex", role: "" }),
    failNotice: "创建失败：disk I/O error",
  },
  {
    name: "updateContact",
    select: "ann",
    act: (t, f) => t.shell.updateContact(f.ann, { city: "Lyon", notes: null }),
    atOnce: (s, f) => {
      expect(contact(s, f.ann).city).toBe("Lyon");
      expect(s.selected?.city).toBe("Lyon");
    },
    store: ["updateContact", (f) => [DEVICE, f.ann, { city: "Lyon", notes: null }]],
    notice: "已保存",
    stored: (r, f) => expect(r.contacts.find((c) => c.id === f.ann)?.city).toBe("Lyon"),
    failNotice: "保存失败，已撤销",
  },
  {
    name: "setReminder on",
    act: (t, f) => t.shell.setReminder(f.ann, { frequency_days: 14, enabled: 1 }),
    atOnce: (s, f) => expect(s.reminders[f.ann]).toEqual({ frequency_days: 14, enabled: 1 }),
    store: ["setReminder", (f) => [DEVICE, f.ann, { frequency_days: 14, enabled: 1 }]],
    notice: "已设为每 14 天提醒",
    stored: (r, f) => expect(r.reminders[f.ann]).toEqual({ frequency_days: 14, enabled: 1 }),
    failNotice: "提醒保存失败",
  },
  {
    name: "setReminder off",
    act: (t, f) => t.shell.setReminder(f.ann, { frequency_days: 30, enabled: 0 }),
    atOnce: (s, f) => expect(s.reminders[f.ann]).toEqual({ frequency_days: 30, enabled: 0 }),
    store: ["setReminder", (f) => [DEVICE, f.ann, { frequency_days: 30, enabled: 0 }]],
    notice: "已关闭提醒",
    // The local store keeps only enabled reminders in its map.
    stored: (r, f) => expect(r.reminders[f.ann]).toBeUndefined(),
    failNotice: "提醒保存失败",
  },
  {
    name: "createCategory after sorts 3 and 7",
    act: (t) => t.shell.createCategory("Gym", "#34c759"),
    atOnce: (s) => expect(s.categories.at(-1)).toMatchObject({ name: "Gym", sort: 8, preset_key: "", user_id: DEVICE }),
    store: ["createCategory", () => [DEVICE, { id: expect.any(String), name: "Gym", color: "#34c759", sort: 8 }]],
    notice: "已新建分类「Gym」",
    stored: (r) => expect(r.categories.map((c) => c.name)).toEqual(["Work", "Family", "Gym"]),
    failNotice: "新建分类失败",
  },
  {
    name: "updateCategory (no notice on success)",
    act: (t, f) => t.shell.updateCategory(f.work, { name: "Office", color: "#d48a20" }),
    atOnce: (s, f) => expect(s.categories.find((c) => c.id === f.work)).toMatchObject({ name: "Office", color: "#d48a20" }),
    store: ["updateCategory", (f) => [DEVICE, f.work, { name: "Office", color: "#d48a20" }]],
    notice: null,
    stored: (r, f) => expect(r.categories.find((c) => c.id === f.work)?.name).toBe("Office"),
    failNotice: "修改失败，已撤销",
  },
  {
    name: "deleteCategory",
    select: "ben",
    act: (t, f) => t.shell.deleteCategory(f.family),
    atOnce: (s, f) => {
      expect(s.categories.map((c) => c.id)).toEqual([f.work]);
      expect(contact(s, f.ben).category_id).toBeNull();
      expect(s.selected?.category_id).toBeNull();
    },
    store: ["deleteCategory", (f) => [DEVICE, f.family]],
    notice: "已删除分类",
    stored: (r, f) => {
      expect(r.categories.map((c) => c.id)).toEqual([f.work]);
      expect(r.contacts.find((c) => c.id === f.ben)?.category_id).toBeNull();
    },
    failNotice: "删除失败，已撤销",
  },
];

describe("shell operations", () => {
  it.each(cases)("$name: applied at once, stored, reported", async (c) => {
    const f = await seed();
    const t = await startedShell();
    if (c.select) t.shell.select(contact(t.shell.getState(), f[c.select]));
    const done = c.act(t, f);
    c.atOnce(t.shell.getState(), f);
    await done;
    expect(t.source.callsOf(c.store[0]).at(-1)).toEqual(c.store[1](f));
    expect(t.shell.getState().notice?.text ?? null).toBe(c.notice);
    c.stored(await local.dataSource.load(DEVICE), f);
  });

  it.each(cases)("$name: a failed store puts lists and selection back", async (c) => {
    const f = await seed();
    const t = await startedShell();
    if (c.select) t.shell.select(contact(t.shell.getState(), f[c.select]));
    const before = lists(t.shell.getState());
    t.source.failNext(c.store[0], "disk I/O error");
    await c.act(t, f);
    const after = t.shell.getState();
    expect(lists(after)).toEqual(before);
    expect(after.notice).toMatchObject({ text: c.failNotice, kind: "err" });
    expect(t.logged.some((line) => line[0] === "error" && line[1] === `[${c.name.split(" ")[0]}]`)).toBe(true);
  });

  it("createContact selects the new contact once it is stored", async () => {
    const t = await startedShell();
    const created = await t.shell.createContact("Eve", "", "", "");
    expect(t.shell.getState().selected).toEqual(created);
    expect(t.shell.getState().contacts.map((c) => c.name)).toEqual(["Eve"]);
  });

  it("does nothing for an empty bulk list, an unknown contact to log, or before a data source exists", async () => {
    const f = await seed();
    const t = await startedShell();
    const callsBefore = t.source.calls.length;
    await t.shell.assignCategoryBulk([], f.work);
    await t.shell.logContact("no-such-contact");
    expect(t.source.calls.length).toBe(callsBefore);
    expect(t.shell.getState().notice).toBeNull();

    // A shell whose data source is never chosen: operations return without touching memory.
    const waiting = createTestShell({ dataSource: local.dataSource, storage: storageWithDevice() });
    waiting.shell.stop();
    expect(await waiting.shell.createCategory("x", "#000000")).toBeNull();
  });

  it("gives the first category sort 1", async () => {
    const t = await startedShell();
    expect((await t.shell.createCategory("First", "#4aa3df"))?.sort).toBe(1);
  });
});
