// A real LocalDataSource over the real stdio bridge program, in a fresh data directory: the
// shell's tests store through the same SQL and bridge code as the desktop host.
import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { LocalDataSource } from "../../../data/localDataSource";
import type { SqlHandle, SqlValue } from "../../../data/sqlHandle";

export function bridgeProgram(): string | null {
  const dir = process.env.KINMAP_BUILD_DIR ?? resolve(__dirname, "../../../../../build");
  const bin = join(dir, "host", "kinmap-sql-bridge");
  return existsSync(bin) ? bin : null;
}

export interface TestLocalSource {
  dataSource: LocalDataSource;
  stop(): Promise<void>;
}

/** Starts the bridge with its own XDG_CONFIG_HOME and opens "sqlite:kinmap.db" through it. */
export async function startLocalSource(): Promise<TestLocalSource> {
  const bin = bridgeProgram();
  if (!bin) throw new Error("kinmap-sql-bridge is not built (set KINMAP_BUILD_DIR)");
  const home = mkdtempSync(join(tmpdir(), "kinmap-shell-test-"));
  const child: ChildProcessWithoutNullStreams = spawn(bin, [], { env: { ...process.env, XDG_CONFIG_HOME: home } });
  const waiting: { resolve(v: unknown): void; reject(e: unknown): void }[] = [];
  createInterface({ input: child.stdout }).on("line", (line) => {
    const reply = JSON.parse(line) as { ok: boolean; value?: unknown; error?: string };
    const next = waiting.shift();
    if (reply.ok) next?.resolve(reply.value);
    else next?.reject(new Error(reply.error));
  });
  const invoke = (cmd: string, args: object) =>
    new Promise<unknown>((resolve, reject) => {
      waiting.push({ resolve, reject });
      child.stdin.write(JSON.stringify({ cmd, args }) + "\n");
    });
  const db = (await invoke("plugin:sql|load", { db: "sqlite:kinmap.db" })) as string;
  const handle: SqlHandle = {
    async execute(query: string, values: SqlValue[] = []) {
      const [rowsAffected, lastInsertId] = (await invoke("plugin:sql|execute", { db, query, values })) as number[];
      return { rowsAffected, lastInsertId };
    },
    async select<T>(query: string, values: SqlValue[] = []) {
      return (await invoke("plugin:sql|select", { db, query, values })) as T[];
    },
  };
  const dataSource = new LocalDataSource({ openDatabase: async () => handle });
  await dataSource.init();
  return {
    dataSource,
    async stop() {
      child.stdin.end();
      await new Promise((ok) => child.once("exit", ok));
      rmSync(home, { recursive: true, force: true });
    },
  };
}
