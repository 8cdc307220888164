// The page-side handle of the host's database bridge: each operation is one bridge command
// (plugin:sql|load, execute, select, close) sent through the host bridge object. A host error
// rejects the promise with the host's error text unchanged.
// Loaded on demand by the local store, only inside the host.
import type { ExecuteResult, SqlHandle, SqlValue } from "./sqlHandle";

/** Sends one bridge command; resolves with its JSON result or rejects with its error text. */
export type Invoke = (cmd: string, args: Record<string, unknown>) => Promise<unknown>;

export interface DatabaseHandleOptions {
  /** The transport; by default the host bridge object's invoke (tests pass the stdio bridge's). */
  invoke?: Invoke;
}

interface HostBridgeScope {
  __KINMAP_HOST__?: { invoke?: (cmd: string, args?: unknown, options?: unknown) => Promise<unknown> };
}

// Looked up at call time: the host injects its bridge object before the page's scripts run.
const hostInvoke: Invoke = (cmd, args) => {
  const host = (globalThis as HostBridgeScope).__KINMAP_HOST__;
  if (!host || typeof host.invoke !== "function") {
    return Promise.reject("the desktop host bridge is not available in this page");
  }
  return host.invoke(cmd, args);
};

export default class DatabaseHandle implements SqlHandle {
  /** The database name under which the host registered the database, e.g. "sqlite:kinmap.db". */
  readonly path: string;
  private readonly invoke: Invoke;

  constructor(path: string, options: DatabaseHandleOptions = {}) {
    this.path = path;
    this.invoke = options.invoke ?? hostInvoke;
  }

  /** Opens (creating when missing) the database and answers a handle on the name the host returned. */
  static async load(db: string, options: DatabaseHandleOptions = {}): Promise<DatabaseHandle> {
    const invoke = options.invoke ?? hostInvoke;
    const path = (await invoke("plugin:sql|load", { db })) as string;
    return new DatabaseHandle(path, { invoke });
  }

  /** A handle on an already loaded database; invokes nothing. */
  static get(db: string, options: DatabaseHandleOptions = {}): DatabaseHandle {
    return new DatabaseHandle(db, options);
  }

  async execute(query: string, values: SqlValue[] | unknown[] = []): Promise<ExecuteResult> {
    const [rowsAffected, lastInsertId] = (await this.invoke("plugin:sql|execute", {
      db: this.path,
      query,
      values,
    })) as [number, number];
    return { rowsAffected, lastInsertId };
  }

  async select<T = Record<string, unknown>>(query: string, values: SqlValue[] | unknown[] = []): Promise<T[]> {
    return (await this.invoke("plugin:sql|select", { db: this.path, query, values })) as T[];
  }

  /** Closes the named database, or every open one when db is absent (not this handle's path). */
  async close(db?: string): Promise<boolean> {
    return (await this.invoke("plugin:sql|close", db === undefined ? {} : { db })) as boolean;
  }
}
