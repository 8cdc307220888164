// The local store: every record in one SQLite database reached through the database bridge.
// Writes go to the database first, mark the rows unsynced, then start a background sync.
// Every value is bound to a placeholder; statement text holds only names from the fixed lists.
// Thread affinity: the page's single event loop.
import { backendClient, type BackendClient } from "../backend/client";
import { errorText, type DataSource, type SyncMode, type Unsubscribe } from "./dataSource";
import { schemaStatements } from "./localSchema";
import { pickPatch } from "./patch";
import {
  CATEGORY_COLUMNS,
  CATEGORY_PATCH_FIELDS,
  CONTACT_COLUMNS,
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
import type { SqlHandle, SqlValue } from "./sqlHandle";
import { runSync } from "./sync";

export const LOCAL_DATABASE = "sqlite:kinmap.db";
export const SYNC_INTERVAL_MS = 45_000;
const SYNC_MODE_KEY = "sync_mode";

/** The tables that carry an owner, in the order claimAccount and pendingCount visit them. */
const OWNED_TABLES = ["contacts", "rel_categories", "reminders"] as const;

const CONTACT_SELECT = CONTACT_COLUMNS.join(", ");
const CATEGORY_SELECT = CATEGORY_COLUMNS.join(", ");

export interface LocalDataSourceOptions {
  /** Opens the database; by default loads the bridge's handle and opens "sqlite:kinmap.db". */
  openDatabase?: () => Promise<SqlHandle>;
  /** The backend client the sync engine uses. */
  client?: () => BackendClient;
  /** The timestamp clock; the page's never-repeating clock by default. */
  now?: () => string;
}

async function openDefaultDatabase(): Promise<SqlHandle> {
  // The bridge's binding is loaded on first use, only inside the host.
  const { default: DatabaseHandle } = await import("./databaseHandle");
  return DatabaseHandle.load(LOCAL_DATABASE);
}

function asError(e: unknown): Error {
  return e instanceof Error ? e : new Error(errorText(e));
}

/**
 * The bridge rejects with its error text, a plain string; every caller of the store and of the
 * sync engine expects an Error carrying that text as its message.
 */
function raisingErrors(inner: SqlHandle): SqlHandle {
  return {
    execute: (query, values) => inner.execute(query, values).catch((e: unknown) => Promise.reject(asError(e))),
    select: <T>(query: string, values?: SqlValue[]) =>
      inner.select<T>(query, values).catch((e: unknown) => Promise.reject(asError(e))),
  };
}

function placeholders(n: number): string {
  return Array.from({ length: n }, () => "?").join(", ");
}

export class LocalDataSource implements DataSource {
  readonly supportsLocalSync = true as const;

  private db: SqlHandle | undefined;
  private mode: SyncMode = "cloud";
  private syncing = false;
  private lastErr: string | null = null;
  private readonly openDatabase: () => Promise<SqlHandle>;
  private readonly client: () => BackendClient;
  private readonly now: () => string;

  constructor(options: LocalDataSourceOptions = {}) {
    this.openDatabase = options.openDatabase ?? openDefaultDatabase;
    this.client = options.client ?? backendClient;
    this.now = options.now ?? nowIso;
  }

  /** Opens the database, creates the schema and reads the sync mode; any failure is raised. */
  async init(): Promise<void> {
    this.db = raisingErrors(await this.openDatabase());
    for (const statement of schemaStatements()) {
      await this.exec(statement, []);
    }
    this.mode = (await this.cursor(SYNC_MODE_KEY)) === "local" ? "local" : "cloud";
  }

  private get handle(): SqlHandle {
    if (!this.db) throw new Error("local database is not open: init has not run");
    return this.db;
  }

  private async exec(query: string, values: SqlValue[]): Promise<void> {
    await this.handle.execute(query, values);
  }

  private query<T>(query: string, values: SqlValue[]): Promise<T[]> {
    return this.handle.select<T>(query, values);
  }

  // ---- sync ----

  /** One sync run; false at once in "local" mode or while another run is under way. */
  async sync(owner: string): Promise<boolean> {
    if (this.mode === "local" || this.syncing) return false;
    this.syncing = true;
    try {
      const report = await runSync({
        owner,
        db: this.handle,
        client: this.client,
        cursor: (key) => this.cursor(key),
        setCursor: (key, value) => this.setCursor(key, value),
      });
      return report.pulled;
    } finally {
      this.syncing = false;
    }
  }

  syncNow(owner: string): Promise<boolean> {
    return this.sync(owner);
  }

  /** Starts a run without waiting; its failure only reaches the log. */
  bgSync(owner: string): void {
    this.sync(owner).catch((e) => console.warn("[sync] 后台同步失败:", e));
  }

  // ---- reads ----

  async load(owner: string): Promise<LoadResult> {
    this.lastErr = null;
    try {
      await this.sync(owner);
    } catch (e) {
      this.lastErr = errorText(e);
      console.warn("[sync] load 时同步失败(离线可用):", e);
    }
    return this.readLocal(owner);
  }

  async readLocal(owner: string): Promise<LoadResult> {
    const contacts = await this.query<Contact>(
      `SELECT ${CONTACT_SELECT} FROM contacts WHERE user_id = ? AND deleted_at IS NULL ORDER BY strength DESC`,
      [owner],
    );
    const categories = await this.query<Category>(
      `SELECT ${CATEGORY_SELECT} FROM rel_categories WHERE user_id = ? AND deleted_at IS NULL ORDER BY sort ASC`,
      [owner],
    );
    const reminderRows = await this.query<{ contact_id: string; frequency_days: number; enabled: number }>(
      "SELECT contact_id, frequency_days, enabled FROM reminders WHERE user_id = ? AND deleted_at IS NULL AND enabled = 1",
      [owner],
    );
    const reminders: ReminderMap = {};
    for (const r of reminderRows) {
      reminders[r.contact_id] = { frequency_days: r.frequency_days, enabled: r.enabled };
    }
    return { contacts, categories, reminders };
  }

  // ---- writes ----

  async createContact(owner: string, input: NewContactInput): Promise<void> {
    const now = this.now();
    await this.exec(
      "INSERT INTO contacts (id, user_id, name, company, role, phone, strength, interaction_count, is_demo, created_at, updated_at, synced) " +
        "VALUES (?, ?, ?, ?, ?, ?, 50, 0, 0, ?, ?, 0)",
      [input.id, owner, input.name, input.company ?? "", input.role ?? "", input.phone ?? "", now, now],
    );
    this.bgSync(owner);
  }

  async updateContact(owner: string, id: string, patch: ContactPatch): Promise<void> {
    const fields = Object.entries(pickPatch(patch, CONTACT_PATCH_FIELDS, "contact"));
    const now = this.now();
    const sets = fields.map(([column]) => `${column} = ?`).concat("updated_at = ?", "synced = 0");
    await this.exec(`UPDATE contacts SET ${sets.join(", ")} WHERE id = ? AND user_id = ?`, [
      ...fields.map(([, value]) => value as SqlValue),
      now,
      id,
      owner,
    ]);
    this.bgSync(owner);
  }

  async bulkAssignCategory(owner: string, ids: readonly string[], categoryId: string | null): Promise<void> {
    if (ids.length === 0) return;
    const now = this.now();
    await this.exec(
      `UPDATE contacts SET category_id = ?, updated_at = ?, synced = 0 WHERE user_id = ? AND id IN (${placeholders(ids.length)})`,
      [categoryId, now, owner, ...ids],
    );
    this.bgSync(owner);
  }

  async createCategory(owner: string, input: NewCategoryInput): Promise<void> {
    const now = this.now();
    await this.exec(
      "INSERT INTO rel_categories (id, user_id, name, color, sort, preset_key, created_at, updated_at, synced) " +
        "VALUES (?, ?, ?, ?, ?, '', ?, ?, 0)",
      [input.id, owner, input.name, input.color, input.sort, now, now],
    );
    this.bgSync(owner);
  }

  async updateCategory(owner: string, id: string, patch: CategoryPatch): Promise<void> {
    const fields = Object.entries(pickPatch(patch, CATEGORY_PATCH_FIELDS, "category"));
    if (fields.length === 0) return;
    const now = this.now();
    const sets = fields.map(([column]) => `${column} = ?`).concat("updated_at = ?", "synced = 0");
    await this.exec(`UPDATE rel_categories SET ${sets.join(", ")} WHERE id = ? AND user_id = ?`, [
      ...fields.map(([, value]) => value as SqlValue),
      now,
      id,
      owner,
    ]);
    this.bgSync(owner);
  }

  async deleteCategory(owner: string, id: string): Promise<void> {
    const now = this.now();
    // Two statements, no transaction: if the second fails the category stays deleted.
    await this.exec(
      "UPDATE rel_categories SET deleted_at = ?, updated_at = ?, synced = 0 WHERE id = ? AND user_id = ?",
      [now, now, id, owner],
    );
    await this.exec(
      "UPDATE contacts SET category_id = NULL, updated_at = ?, synced = 0 WHERE user_id = ? AND category_id = ?",
      [now, owner, id],
    );
    this.bgSync(owner);
  }

  async setReminder(owner: string, contactId: string, setting: ReminderSetting): Promise<void> {
    const now = this.now();
    // An existing row keeps its user_id; setting a reminder revives a deleted one.
    await this.exec(
      "INSERT INTO reminders (contact_id, user_id, frequency_days, enabled, updated_at, deleted_at, synced) " +
        "VALUES (?, ?, ?, ?, ?, NULL, 0) " +
        "ON CONFLICT(contact_id) DO UPDATE SET frequency_days = excluded.frequency_days, enabled = excluded.enabled, " +
        "updated_at = excluded.updated_at, deleted_at = NULL, synced = 0",
      [contactId, owner, setting.frequency_days, setting.enabled, now],
    );
    this.bgSync(owner);
  }

  // ---- local-sync operations ----

  /** Hands every row of one owner, deleted ones included, to another and marks them unsynced. */
  async claimAccount(fromOwner: string, toOwner: string): Promise<void> {
    if (fromOwner === toOwner) return;
    for (const table of OWNED_TABLES) {
      await this.exec(`UPDATE ${table} SET user_id = ?, synced = 0 WHERE user_id = ?`, [toOwner, fromOwner]);
    }
  }

  async pendingCount(owner: string): Promise<number> {
    let total = 0;
    for (const table of OWNED_TABLES) {
      const rows = await this.query<{ n: number | null }>(
        `SELECT COUNT(*) AS n FROM ${table} WHERE user_id = ? AND synced = 0`,
        [owner],
      );
      total += Number(rows[0]?.n ?? 0);
    }
    return total;
  }

  getSyncMode(): SyncMode {
    return this.mode;
  }

  async setSyncMode(owner: string, mode: SyncMode): Promise<void> {
    if (mode !== "cloud" && mode !== "local") throw new Error(`unknown sync mode: ${String(mode)}`);
    this.mode = mode;
    await this.setCursor(SYNC_MODE_KEY, mode);
    if (mode === "cloud") {
      try {
        await this.sync(owner);
      } catch (e) {
        console.warn("[sync] 切云端后同步失败:", e);
      }
    }
  }

  lastSyncError(): string | null {
    return this.lastErr;
  }

  /** Syncs every 45 s (first tick after 45 s) and reports runs that pulled something. */
  subscribe(owner: string, onChange: () => void): Unsubscribe {
    const timer = setInterval(() => {
      this.sync(owner).then(
        (pulled) => {
          if (pulled) onChange();
        },
        () => {
          // A failed timer run is dropped; the next tick tries again.
        },
      );
    }, SYNC_INTERVAL_MS);
    return () => clearInterval(timer);
  }

  /** The value stored under key in sync_meta, or empty text. */
  async cursor(key: string): Promise<string> {
    const rows = await this.query<{ value: string | null }>("SELECT value FROM sync_meta WHERE key = ?", [key]);
    return rows[0]?.value || "";
  }

  async setCursor(key: string, value: string): Promise<void> {
    await this.exec(
      "INSERT INTO sync_meta (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
      [key, value],
    );
  }
}
