// The seam between the local data source and the sync engine. The local data source decides
// whether a run may start (mode, one run at a time) and calls runSync for the run itself.
import type { BackendClient } from "../../backend/client";
import type { SqlHandle } from "../sqlHandle";

/** What a sync run gets from the local data source. */
export interface SyncContext {
  owner: string;
  db: SqlHandle;
  /** The shared backend client, made on first use. */
  client: () => BackendClient;
  /** Value stored under a sync_meta key, or empty text. */
  cursor(key: string): Promise<string>;
  setCursor(key: string, value: string): Promise<void>;
}

export interface SyncReport {
  /** Whether the run stored any pulled row. */
  pulled: boolean;
}

/**
 * One sync run for ctx.owner.
 * FIXME: the sync engine is not built yet: nothing is pushed or pulled, and the run reports so.
 */
export async function runSync(_ctx: SyncContext): Promise<SyncReport> {
  return { pulled: false };
}
