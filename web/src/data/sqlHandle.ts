// What the local store needs of the database bridge's page-side handle (DatabaseHandle), so the
// store can be given any handle that speaks the bridge's execute/select contract.

export interface ExecuteResult {
  rowsAffected: number;
  lastInsertId: number;
}

/** A value bound to a "?" placeholder; the bridge binds strings as TEXT, numbers as REAL. */
export type SqlValue = string | number | null;

export interface SqlHandle {
  execute(query: string, values?: SqlValue[]): Promise<ExecuteResult>;
  select<T = Record<string, unknown>>(query: string, values?: SqlValue[]): Promise<T[]>;
}
