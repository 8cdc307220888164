// The shell's state and the outside pieces it is built from. Plain data: nothing here imports React.
import type { Category, Contact, ReminderMap } from "../../data/records";
import type { DataSource, E2EEState, SyncMode } from "../../data/dataSource";
import type { DataSourceChoice } from "../../data/chooseDataSource";

export type { DataSourceChoice, SyncMode };

export type View = "graph" | "contacts" | "insights";
export type NoticeKind = "ok" | "err";

/** The navigation order of the views. */
export const VIEWS: readonly View[] = ["graph", "contacts", "insights"];

export interface Notice {
  text: string;
  kind: NoticeKind;
  /** Grows with every notice, so a replacement with the same text still counts as new. */
  seq: number;
}

/** What the shell needs to know of a backend session. */
export interface SessionInfo {
  id: string;
  email: string | null;
}

export type EncryptionState = E2EEState;

export interface ShellState {
  session: SessionInfo | null;
  view: View;
  contacts: Contact[];
  categories: Category[];
  reminders: ReminderMap;
  loading: boolean;
  /** A copy of the contact taken when it was selected; the detail panel shows it. */
  selected: Contact | null;
  notice: Notice | null;
  refreshing: boolean;
  categoryManagerOpen: boolean;
  paletteOpen: boolean;
  newContactOpen: boolean;
  syncDialogOpen: boolean;
  signInOpen: boolean;
  dataSource: DataSource | null;
  syncMode: SyncMode;
  pendingCount: number;
  encryption: EncryptionState;
  encryptionBusy: boolean;
  /** Milliseconds (of the shell's clock) when the last refresh finished. */
  lastRefreshAt: number;
}

export interface ShellTimers {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  now(): number;
}

/** The part of the page's local storage the shell uses. */
export interface KeyValueStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

export interface ShellLogger {
  warn(...args: unknown[]): void;
  error(...args: unknown[]): void;
}

export interface ShellDeps {
  /** Runs once per shell instance, at start. */
  chooseDataSource: () => Promise<DataSourceChoice>;
  /** Whether the page runs inside the desktop host. */
  isHost: boolean;
  /** The session the shell starts with. */
  session: SessionInfo | null;
  /** Local storage, or null where the page has none. */
  storage: KeyValueStorage | null;
  timers: ShellTimers;
  uuid: () => string;
  /** Signs out at the backend; the session report does the rest. */
  signOut: () => Promise<unknown> | void;
  log: ShellLogger;
}
