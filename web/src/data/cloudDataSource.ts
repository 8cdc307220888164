// The data source that goes straight to the backend: used outside the desktop host, or inside it
// when the local store cannot start. It holds nothing but the shared client; it neither encrypts
// nor decrypts (encrypted fields arrive as null, with `enc` among the columns).
import type { BackendClient } from "../backend/client";
import type { DataSource, Unsubscribe } from "./dataSource";
import {
  CATEGORY_PATCH_FIELDS,
  CONTACT_PATCH_FIELDS,
  nowIso,
  type Category,
  type CategoryPatch,
  type Contact,
  type ContactPatch,
  type LoadResult,
  type NewCategoryInput,
  type NewContactInput,
  type ReminderMap,
  type ReminderSetting,
} from "./records";
import { pickPatch } from "./patch";

/** Ids per request of an "id in list" filter: 100 UUIDs make about 4 KB of URL. */
export const IN_LIST_SLICE = 100;

interface ErrorAnswer {
  error: { message: string } | null;
}

/** Raises the backend's message of an error answer. */
function raiseOnError(answer: ErrorAnswer): void {
  if (answer.error) throw new Error(answer.error.message);
}

export class CloudDataSource implements DataSource {
  constructor(
    private readonly client: BackendClient,
    private readonly now: () => string = nowIso,
  ) {}

  async load(owner: string): Promise<LoadResult> {
    const [contacts, categories, reminders] = await Promise.all([
      this.fetchContacts(owner),
      this.fetchCategories(owner),
      this.fetchReminders(owner),
    ]);
    return { contacts, categories, reminders };
  }

  private async fetchContacts(owner: string): Promise<Contact[]> {
    const { data, error } = await this.client
      .from("contacts")
      .select("*")
      .eq("user_id", owner)
      .is("deleted_at", null)
      .order("strength", { ascending: false });
    if (error) {
      console.error("fetchContacts", error);
      return [];
    }
    return (data ?? []) as Contact[];
  }

  private async fetchCategories(owner: string): Promise<Category[]> {
    const { data, error } = await this.client
      .from("rel_categories")
      .select("*")
      .eq("user_id", owner)
      .is("deleted_at", null)
      .order("sort", { ascending: true });
    if (error) {
      console.warn("fetchCategories (可能未同步)", error.message);
      return [];
    }
    return (data ?? []) as Category[];
  }

  private async fetchReminders(owner: string): Promise<ReminderMap> {
    const { data, error } = await this.client
      .from("reminders")
      .select("contact_id,frequency_days,enabled")
      .eq("user_id", owner)
      .is("deleted_at", null);
    if (error) {
      console.warn("fetchReminders", error.message);
      return {};
    }
    const map: ReminderMap = {};
    for (const r of (data ?? []) as { contact_id: string; frequency_days: number; enabled: number }[]) {
      map[r.contact_id] = { frequency_days: r.frequency_days, enabled: r.enabled };
    }
    return map;
  }

  async createContact(owner: string, input: NewContactInput): Promise<void> {
    const now = this.now();
    raiseOnError(
      await this.client.from("contacts").insert({
        id: input.id,
        user_id: owner,
        name: input.name,
        company: input.company ?? "",
        role: input.role ?? "",
        phone: input.phone ?? "",
        strength: 50,
        interaction_count: 0,
        is_demo: 0,
        created_at: now,
        updated_at: now,
      }),
    );
  }

  async updateContact(owner: string, id: string, patch: ContactPatch): Promise<void> {
    const values = { ...pickPatch(patch, CONTACT_PATCH_FIELDS, "contact"), updated_at: this.now() };
    raiseOnError(await this.client.from("contacts").update(values).eq("id", id).eq("user_id", owner));
  }

  async bulkAssignCategory(owner: string, ids: readonly string[], categoryId: string | null): Promise<void> {
    const values = { category_id: categoryId, updated_at: this.now() };
    // The id list travels in the URL, which servers cap at a few kilobytes: one request for
    // hundreds of ids would always be refused, so the list goes in slices with one timestamp.
    for (let start = 0; start < ids.length; start += IN_LIST_SLICE) {
      raiseOnError(
        await this.client
          .from("contacts")
          .update(values)
          .eq("user_id", owner)
          .in("id", ids.slice(start, start + IN_LIST_SLICE)),
      );
    }
  }

  async createCategory(owner: string, input: NewCategoryInput): Promise<void> {
    const now = this.now();
    raiseOnError(
      await this.client.from("rel_categories").insert({
        id: input.id,
        user_id: owner,
        name: input.name,
        color: input.color,
        sort: input.sort,
        preset_key: "",
        created_at: now,
        updated_at: now,
      }),
    );
  }

  async updateCategory(owner: string, id: string, patch: CategoryPatch): Promise<void> {
    const values = { ...pickPatch(patch, CATEGORY_PATCH_FIELDS, "category"), updated_at: this.now() };
    raiseOnError(await this.client.from("rel_categories").update(values).eq("id", id).eq("user_id", owner));
  }

  async deleteCategory(owner: string, id: string): Promise<void> {
    const now = this.now();
    // The second update goes out whatever the first answered; the first error wins.
    const first = await this.client
      .from("rel_categories")
      .update({ deleted_at: now, updated_at: now })
      .eq("id", id)
      .eq("user_id", owner);
    const second = await this.client
      .from("contacts")
      .update({ category_id: null, updated_at: now })
      .eq("user_id", owner)
      .eq("category_id", id);
    raiseOnError(first);
    raiseOnError(second);
  }

  async setReminder(owner: string, contactId: string, setting: ReminderSetting): Promise<void> {
    raiseOnError(
      await this.client.from("reminders").upsert(
        {
          user_id: owner,
          contact_id: contactId,
          frequency_days: setting.frequency_days,
          enabled: setting.enabled,
          updated_at: this.now(),
          // Setting a reminder revives one deleted elsewhere, as the local store does.
          deleted_at: null,
        },
        { onConflict: "user_id,contact_id" },
      ),
    );
  }

  subscribe(owner: string, onChange: () => void): Unsubscribe {
    const filter = `user_id=eq.${owner}`;
    const channel = this.client
      .channel(`rt-${owner}`)
      .on("postgres_changes", { event: "*", schema: "public", table: "contacts", filter }, () => onChange())
      .on("postgres_changes", { event: "*", schema: "public", table: "rel_categories", filter }, () => onChange())
      .subscribe();
    let open = true;
    return () => {
      if (!open) return;
      open = false;
      void this.client.removeChannel(channel);
    };
  }
}
