// The one interface through which the shell reaches all records. Every operation takes the owner
// id first; the data source holds no records of its own.
import type {
  CategoryPatch,
  ContactPatch,
  LoadResult,
  NewCategoryInput,
  NewContactInput,
  ReminderSetting,
} from "./records";

export type SyncMode = "cloud" | "local";

export interface E2EEState {
  enabled: boolean;
  unlocked: boolean;
}

/** Stops a subscription; calling it twice is harmless. */
export type Unsubscribe = () => void;

/**
 * Async operations raise an Error whose message is the text to show.
 * The optional members are offered all together by the local data source and not at all by the
 * cloud one; callers test for each before use (`if (ds.pendingCount) ...`).
 */
export interface DataSource {
  load(owner: string): Promise<LoadResult>;
  createContact(owner: string, input: NewContactInput): Promise<void>;
  updateContact(owner: string, id: string, patch: ContactPatch): Promise<void>;
  bulkAssignCategory(owner: string, ids: readonly string[], categoryId: string | null): Promise<void>;
  createCategory(owner: string, input: NewCategoryInput): Promise<void>;
  updateCategory(owner: string, id: string, patch: CategoryPatch): Promise<void>;
  deleteCategory(owner: string, id: string): Promise<void>;
  setReminder(owner: string, contactId: string, setting: ReminderSetting): Promise<void>;
  /** The callback means "records of the owner may have changed elsewhere" and carries nothing. */
  subscribe(owner: string, onChange: () => void): Unsubscribe;

  /** Marker of the local data source: shows the sync settings. */
  readonly supportsLocalSync?: true;
  /** Hands every row of one owner (deleted ones too) to another and marks them unsynced. */
  claimAccount?(fromOwner: string, toOwner: string): Promise<void>;
  setSyncMode?(owner: string, mode: SyncMode): Promise<void>;
  getSyncMode?(): SyncMode;
  /** Message of the sync failure met by the last load, or null. */
  lastSyncError?(): string | null;
  /** Rows of the owner not yet pushed, deleted ones included. */
  pendingCount?(owner: string): Promise<number>;
  /** One sync run; true when it pulled anything. */
  syncNow?(owner: string): Promise<boolean>;
  getE2EE?(): E2EEState;
  enableE2EE?(owner: string, passphrase: string): Promise<void>;
  unlockE2EE?(owner: string, passphrase: string): Promise<void>;
  disableE2EE?(owner: string): Promise<void>;
}

/** The message of a raised value, or the value itself as text when it has none. */
export function errorText(e: unknown): string {
  if (e instanceof Error) return e.message;
  if (e && typeof e === "object" && "message" in e && typeof e.message === "string") return e.message;
  return String(e);
}
