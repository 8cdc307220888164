// CloudDataSource against the running stand-in server, with two freshly signed-up users.
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import type { BackendClient } from "../backend/client";
import { CloudDataSource } from "./cloudDataSource";
import { newId, type Category, type Contact } from "./records";
import {
  cloudSettingsFromEnv,
  NO_CLOUD_REASON,
  signInAgain,
  signUpUser,
  testClient,
  waitFor,
  type TestUser,
} from "./testing/cloudUsers";

const settings = cloudSettingsFromEnv();
if (!settings) console.warn(`CloudDataSource tests skipped: ${NO_CLOUD_REASON}`);

async function row<T>(client: BackendClient, table: string, key: string, value: string): Promise<T> {
  const { data, error } = await client.from(table).select("*").eq(key, value).maybeSingle();
  if (error) throw new Error(`read ${table}: ${error.message}`);
  if (!data) throw new Error(`read ${table}: no row with ${key} ${value}`);
  return data as T;
}

async function insert(client: BackendClient, table: string, rows: object[]): Promise<void> {
  const { error } = await client.from(table).insert(rows);
  if (error) throw new Error(`insert ${table}: ${error.message}`);
}

describe.skipIf(!settings)("CloudDataSource", () => {
  let a: TestUser;
  let b: TestUser;
  let dsA: CloudDataSource;
  const extraClients: BackendClient[] = [];

  beforeAll(async () => {
    a = await signUpUser(settings!, "cloud-a");
    b = await signUpUser(settings!, "cloud-b");
    dsA = new CloudDataSource(a.client);
  });

  afterAll(async () => {
    for (const c of [a?.client, b?.client, ...extraClients]) {
      if (!c) continue;
      await c.removeAllChannels();
      await c.auth.signOut();
    }
  });

  it("loads only the owner's live rows, contacts strongest first, categories by sort, reminders disabled ones included", async () => {
    const deletedAt = "2026-01-01T00:00:00.000Z";
    const [c10, c90, c50, cGone] = [newId(), newId(), newId(), newId()];
    await insert(a.client, "contacts", [
      { id: c10, user_id: a.id, name: "十", strength: 10 },
      { id: c90, user_id: a.id, name: "九十", strength: 90 },
      { id: c50, user_id: a.id, name: "五十", strength: 50 },
      { id: cGone, user_id: a.id, name: "已删", strength: 100, deleted_at: deletedAt },
    ]);
    await insert(b.client, "contacts", [{ id: newId(), user_id: b.id, name: "别人的", strength: 99 }]);
    await insert(a.client, "rel_categories", [
      { id: newId(), user_id: a.id, name: "三", color: "#000003", sort: 3 },
      { id: newId(), user_id: a.id, name: "一", color: "#000001", sort: 1 },
      { id: newId(), user_id: a.id, name: "二", color: "#000002", sort: 2 },
      { id: newId(), user_id: a.id, name: "删", color: "#000000", sort: 0, deleted_at: deletedAt },
    ]);
    await insert(a.client, "reminders", [
      { user_id: a.id, contact_id: c10, frequency_days: 7, enabled: 1 },
      { user_id: a.id, contact_id: c90, frequency_days: 14, enabled: 0 },
      { user_id: a.id, contact_id: c50, frequency_days: 30, enabled: 1, deleted_at: deletedAt },
    ]);

    const loaded = await dsA.load(a.id);
    expect(loaded.contacts.map((c) => c.name)).toEqual(["九十", "五十", "十"]);
    expect(loaded.categories.map((c) => c.name)).toEqual(["一", "二", "三"]);
    expect(loaded.reminders).toEqual({
      [c10]: { frequency_days: 7, enabled: 1 },
      [c90]: { frequency_days: 14, enabled: 0 },
    });
    expect((await new CloudDataSource(b.client).load(b.id)).contacts.map((c) => c.name)).toEqual(["别人的"]);
  });

  it("degrades every read to an empty result with its log line when the backend answers with errors", async () => {
    // A client that never signed in: the server refuses its table reads.
    const anonymous = testClient(settings!);
    extraClients.push(anonymous);
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    try {
      const loaded = await new CloudDataSource(anonymous).load(a.id);
      expect(loaded).toEqual({ contacts: [], categories: [], reminders: {} });
      expect(error.mock.calls.map((c) => c[0])).toContain("fetchContacts");
      expect(warn.mock.calls.map((c) => c[0])).toEqual(
        expect.arrayContaining(["fetchCategories (可能未同步)", "fetchReminders"]),
      );
    } finally {
      error.mockRestore();
      warn.mockRestore();
    }
  });

  it("writes contacts, categories and reminders as the operations say", async () => {
    const owner = a.id;
    const [p1, p2] = [newId(), newId()];
    await dsA.createContact(owner, { id: p1, name: "王五", company: "Acme" });
    await dsA.createContact(owner, { id: p2, name: "赵六", role: "工程师", phone: "123" });
    const bContact = newId();
    await insert(b.client, "contacts", [{ id: bContact, user_id: b.id, name: "外人" }]);

    const created = await row<Contact>(a.client, "contacts", "id", p1);
    expect(created).toMatchObject({
      user_id: owner,
      name: "王五",
      company: "Acme",
      role: "",
      phone: "",
      strength: 50,
      interaction_count: 0,
      is_demo: 0,
      category_id: null,
      last_contact_at: null,
      deleted_at: null,
    });

    const logged = "2026-03-04T05:06:07.089Z";
    await dsA.updateContact(owner, p1, { last_contact_at: logged, interaction_count: 1, city: "上海" });
    const updated = await row<Contact>(a.client, "contacts", "id", p1);
    expect(updated).toMatchObject({ last_contact_at: logged, interaction_count: 1, city: "上海", company: "Acme" });
    expect(updated.updated_at > created.updated_at).toBe(true);

    const [cat1, cat2] = [newId(), newId()];
    await dsA.createCategory(owner, { id: cat1, name: "同事", color: "#4aa3df", sort: 1 });
    await dsA.createCategory(owner, { id: cat2, name: "朋友", color: "#e0504f", sort: 2 });
    expect(await row<Category>(a.client, "rel_categories", "id", cat1)).toMatchObject({
      user_id: owner,
      name: "同事",
      color: "#4aa3df",
      sort: 1,
      preset_key: "",
      deleted_at: null,
    });
    await dsA.updateCategory(owner, cat1, { name: "老同事" });
    expect(await row<Category>(a.client, "rel_categories", "id", cat1)).toMatchObject({ name: "老同事", color: "#4aa3df" });

    // Another owner's id in the list is left alone.
    await dsA.bulkAssignCategory(owner, [p1, p2, bContact], cat1);
    expect((await row<Contact>(a.client, "contacts", "id", p2)).category_id).toBe(cat1);
    expect((await row<Contact>(b.client, "contacts", "id", bContact)).category_id).toBeNull();

    await dsA.updateContact(owner, p2, { category_id: cat2 });
    await dsA.deleteCategory(owner, cat1);
    const afterDelete = await dsA.load(owner);
    expect(afterDelete.categories.map((c) => c.id)).not.toContain(cat1);
    expect(afterDelete.categories.map((c) => c.id)).toContain(cat2);
    expect((await row<Contact>(a.client, "contacts", "id", p1)).category_id).toBeNull();
    expect((await row<Contact>(a.client, "contacts", "id", p2)).category_id).toBe(cat2);

    await dsA.setReminder(owner, p1, { frequency_days: 14, enabled: 1 });
    await dsA.setReminder(owner, p1, { frequency_days: 60, enabled: 0 });
    expect((await dsA.load(owner)).reminders[p1]).toEqual({ frequency_days: 60, enabled: 0 });
    // A reminder deleted elsewhere comes back when it is set here.
    const { error } = await a.client
      .from("reminders")
      .update({ deleted_at: "2026-01-01T00:00:00.000Z" })
      .eq("user_id", owner)
      .eq("contact_id", p1);
    expect(error).toBeNull();
    expect((await dsA.load(owner)).reminders[p1]).toBeUndefined();
    await dsA.setReminder(owner, p1, { frequency_days: 7, enabled: 1 });
    expect((await dsA.load(owner)).reminders[p1]).toEqual({ frequency_days: 7, enabled: 1 });
  });

  it("bulkAssignCategory reaches every listed contact, even hundreds of them", async () => {
    // Hundreds of ids would not fit in one request's URL.
    const ids = Array.from({ length: 600 }, () => newId());
    await insert(a.client, "contacts", ids.map((id, i) => ({ id, user_id: a.id, name: `批量 ${i}` })));
    const cat = newId();
    await dsA.bulkAssignCategory(a.id, ids, cat);
    const { data, error } = await a.client.from("contacts").select("id").eq("category_id", cat);
    expect(error).toBeNull();
    expect(new Set(data!.map((r) => r.id))).toEqual(new Set(ids));
  });

  it("raises the backend's message when a write is refused", async () => {
    const id = newId();
    await dsA.createContact(a.id, { id, name: "甲" });
    const again = dsA.createContact(a.id, { id, name: "乙" });
    await expect(again).rejects.toThrow(/duplicate key/);
    // Another user's row cannot be taken over with a known id either.
    await expect(new CloudDataSource(b.client).createContact(b.id, { id, name: "丙" })).rejects.toThrow();
    expect((await row<Contact>(a.client, "contacts", "id", id)).name).toBe("甲");
  });

  it("deleteCategory sends the second update when the first fails and raises the first message", async () => {
    // The category update goes out with a broken token, so the real server refuses it.
    let refusal = "";
    const tampering: typeof fetch = async (input, init) => {
      const url = typeof input === "string" ? input : input instanceof URL ? input.href : input.url;
      if (init?.method === "PATCH" && new URL(url).pathname.endsWith("/rest/v1/rel_categories")) {
        const headers = new Headers(init.headers);
        headers.set("Authorization", "Bearer not-a-valid-token");
        const answer = await fetch(input, { ...init, headers });
        refusal = ((await answer.clone().json()) as { message?: string }).message ?? "";
        return answer;
      }
      return fetch(input, init);
    };
    const tampered = await signInAgain(settings!, a, tampering);
    extraClients.push(tampered);
    const ds = new CloudDataSource(tampered);

    const cat = newId();
    const member = newId();
    await dsA.createCategory(a.id, { id: cat, name: "临时", color: "#123456", sort: 9 });
    await dsA.createContact(a.id, { id: member, name: "成员" });
    await dsA.bulkAssignCategory(a.id, [member], cat);

    const failure = await ds.deleteCategory(a.id, cat).then(
      () => null,
      (e: Error) => e,
    );
    expect(failure).toBeInstanceOf(Error);
    expect(refusal).not.toBe("");
    expect(failure!.message).toBe(refusal);
    expect((await row<Category>(a.client, "rel_categories", "id", cat)).deleted_at).toBeNull();
    expect((await row<Contact>(a.client, "contacts", "id", member)).category_id).toBeNull();
  });

  it("subscribe reports a change made by another client of the owner, and unsubscribing removes the channel", async () => {
    const changes = vi.fn();
    const unsubscribe = dsA.subscribe(a.id, changes);
    const topic = `realtime:rt-${a.id}`;
    const channel = () => a.client.getChannels().find((c) => c.topic === topic);
    await waitFor("the change channel to be joined", () => channel()?.state === "joined");

    const second = await signInAgain(settings!, a);
    extraClients.push(second);
    await new CloudDataSource(second).createContact(a.id, { id: newId(), name: "另一台设备" });
    await waitFor("the contact change to be reported", () => changes.mock.calls.length > 0);

    const before = changes.mock.calls.length;
    await new CloudDataSource(second).createCategory(a.id, { id: newId(), name: "远端", color: "#abcdef", sort: 5 });
    await waitFor("the category change to be reported", () => changes.mock.calls.length > before);

    unsubscribe();
    await waitFor("the channel to be removed", () => channel() === undefined);
  });
});
