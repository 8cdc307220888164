// The three kinds of record one owner keeps, the inputs of the data-source operations, and the
// identifier and timestamp helpers every writer shares. Field names are the same in the local
// database, the cloud tables, the encrypted payloads and memory.

/** A person in the owner's network. Fields in table order. */
export interface Contact {
  id: string;
  user_id: string;
  name: string;
  role: string | null;
  company: string | null;
  industry: string | null;
  city: string | null;
  phone: string | null;
  email: string | null;
  notes: string | null;
  resource_tags: string | null;
  met_at: string | null;
  birthday: string | null;
  preferences: string | null;
  strength: number;
  last_contact_at: string | null;
  interaction_count: number;
  category_id: string | null;
  is_demo: number;
  created_at: string;
  updated_at: string;
  deleted_at: string | null;
}

/** The 22 contact columns in table order; the only contact names ever written into SQL text. */
export const CONTACT_COLUMNS = [
  "id",
  "user_id",
  "name",
  "role",
  "company",
  "industry",
  "city",
  "phone",
  "email",
  "notes",
  "resource_tags",
  "met_at",
  "birthday",
  "preferences",
  "strength",
  "last_contact_at",
  "interaction_count",
  "category_id",
  "is_demo",
  "created_at",
  "updated_at",
  "deleted_at",
] as const satisfies readonly (keyof Contact)[];

/** A coloured label that groups contacts. Fields in table order. */
export interface Category {
  id: string;
  user_id: string;
  name: string | null;
  color: string;
  sort: number;
  preset_key: string;
  created_at: string;
  updated_at: string;
  deleted_at: string | null;
}

export const CATEGORY_COLUMNS = [
  "id",
  "user_id",
  "name",
  "color",
  "sort",
  "preset_key",
  "created_at",
  "updated_at",
  "deleted_at",
] as const satisfies readonly (keyof Category)[];

/** A keep-in-touch interval for one contact; at most one per contact, no id of its own. */
export interface Reminder {
  contact_id: string;
  user_id: string;
  frequency_days: number;
  enabled: number;
  updated_at: string;
  deleted_at: string | null;
}

export const REMINDER_COLUMNS = [
  "contact_id",
  "user_id",
  "frequency_days",
  "enabled",
  "updated_at",
  "deleted_at",
] as const satisfies readonly (keyof Reminder)[];

export const DEFAULT_STRENGTH = 50;
export const DEFAULT_FREQUENCY_DAYS = 30;

/** One entry of a ReminderMap: only what the views need. */
export interface ReminderEntry {
  frequency_days: number;
  enabled: number;
}

/**
 * The owner's reminders keyed by contact_id. The local store keeps only enabled ones in it,
 * the cloud data source every live one (disabled ones carry enabled 0).
 */
export type ReminderMap = Record<string, ReminderEntry>;

/** What a data source's load returns for one owner. */
export interface LoadResult {
  /** Live contacts, strongest first. */
  contacts: Contact[];
  /** Live categories by ascending sort. */
  categories: Category[];
  reminders: ReminderMap;
}

export interface NewContactInput {
  /** Made by the caller with newId(). */
  id: string;
  name: string;
  company?: string;
  role?: string;
  phone?: string;
}

/** The contact fields the application ever changes; a patch may carry only these. */
export const CONTACT_PATCH_FIELDS = [
  "name",
  "birthday",
  "phone",
  "city",
  "industry",
  "role",
  "company",
  "email",
  "preferences",
  "resource_tags",
  "notes",
  "last_contact_at",
  "interaction_count",
  "category_id",
] as const satisfies readonly (keyof Contact)[];

export type ContactPatchField = (typeof CONTACT_PATCH_FIELDS)[number];

/** New values for some contact fields; updated_at is never part of it, the data source sets it. */
export type ContactPatch = Partial<Pick<Contact, ContactPatchField>>;

export interface NewCategoryInput {
  /** Made by the caller with newId(). */
  id: string;
  name: string;
  color: string;
  sort: number;
}

export const CATEGORY_PATCH_FIELDS = ["name", "color"] as const satisfies readonly (keyof Category)[];

export type CategoryPatch = Partial<Pick<Category, (typeof CATEGORY_PATCH_FIELDS)[number]>>;

export interface ReminderSetting {
  frequency_days: number;
  enabled: 0 | 1;
}

/** Labels of the preset categories other clients create, by preset_key. */
export const PRESET_LABELS: Readonly<Record<string, string>> = {
  core: "核心",
  strong: "强",
  medium: "中",
  weak: "弱",
  normal: "普通",
};

export const UNNAMED_CATEGORY = "未命名";

/** The name a category is shown with: its name, else its preset's label, else "未命名". */
export function categoryDisplayName(category: Pick<Category, "name" | "preset_key">): string {
  if (category.name) return category.name;
  const key = category.preset_key ?? "";
  if (Object.prototype.hasOwnProperty.call(PRESET_LABELS, key)) return PRESET_LABELS[key];
  return UNNAMED_CATEGORY;
}

/** A random version-4 UUID in canonical lower-case form. */
export function newId(): string {
  const c = globalThis.crypto;
  if (typeof c?.randomUUID === "function") return c.randomUUID();
  // randomUUID exists only in secure contexts; getRandomValues exists everywhere.
  const b = new Uint8Array(16);
  c.getRandomValues(b);
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const hex = Array.from(b, (x) => x.toString(16).padStart(2, "0")).join("");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

/** ISO-8601 UTC text with milliseconds: YYYY-MM-DDTHH:MM:SS.sssZ. */
export function isoFromMs(ms: number): string {
  return new Date(ms).toISOString();
}

/**
 * Hands out timestamps that never repeat and never go back: when the wall clock is not ahead
 * of the last value given, the next one is the last plus 1 ms. The sync engine relies on every
 * local write changing updated_at, even two writes within one millisecond.
 * Thread affinity: the page's single event loop.
 */
export class MonotonicClock {
  private last = Number.NEGATIVE_INFINITY;

  constructor(private readonly wall: () => number = () => Date.now()) {}

  nowMs(): number {
    const t = this.wall();
    this.last = t > this.last ? t : this.last + 1;
    return this.last;
  }

  now(): string {
    return isoFromMs(this.nowMs());
  }
}

// One clock for the whole page: every local write of a run must draw from the same sequence,
// whichever data source or module makes it.
const pageClock = new MonotonicClock();

/** The current time as a timestamp, from the page's never-repeating clock. */
export function nowIso(): string {
  return pageClock.now();
}
