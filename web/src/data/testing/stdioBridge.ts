// Node-side test helper: runs the real stdio bridge program (kinmap-sql-bridge) with its own
// configuration folder and offers invoke(cmd, args) with the host bridge object's contract:
// it resolves with the command's value or rejects with its error text.
// Node only (child_process); free of React so data-layer tests can share it.
import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

/** The application identifier: the data directory's name under the configuration folder. */
export const APPLICATION_IDENTIFIER = "app.kinmap.desktop";

export interface StdioBridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  /** The XDG_CONFIG_HOME the program runs with. */
  readonly configHome: string;
  /** The host data directory inside it, where "sqlite:<relative path>" files land. */
  readonly dataDirectory: string;
  /** Ends the program (its databases close at end of input) and removes a folder it made. */
  stop(): Promise<void>;
}

export interface StdioBridgeOptions {
  /** Use this configuration folder instead of a fresh temporary one (it is then kept). */
  configHome?: string;
  /** The program; see bridgeBinary() for the default. */
  binary?: string;
}

/** KINMAP_SQL_BRIDGE, else $KINMAP_BUILD_DIR/host/kinmap-sql-bridge, else build/host/ of the checkout. */
export function bridgeBinary(): string {
  const explicit = process.env.KINMAP_SQL_BRIDGE;
  const buildDir = process.env.KINMAP_BUILD_DIR;
  const candidate = explicit
    ? resolve(explicit)
    : buildDir
      ? join(resolve(buildDir), "host", "kinmap-sql-bridge")
      : fileURLToPath(new URL("../../../../build/host/kinmap-sql-bridge", import.meta.url));
  if (!existsSync(candidate)) {
    throw new Error(`kinmap-sql-bridge not found at ${candidate}: build the host first (./kinmap build)`);
  }
  return candidate;
}

export function startStdioBridge(options: StdioBridgeOptions = {}): StdioBridge {
  const ownsFolder = options.configHome === undefined;
  const configHome = options.configHome ?? mkdtempSync(join(tmpdir(), "kinmap-bridge-"));
  const child: ChildProcessWithoutNullStreams = spawn(options.binary ?? bridgeBinary(), [], {
    // HOME as well, so nothing can fall back to the real user's folders.
    env: { ...process.env, HOME: configHome, XDG_CONFIG_HOME: configHome },
    stdio: ["pipe", "pipe", "pipe"],
  });
  // Replies come in request order, so a queue pairs each line with its request.
  const waiting: { resolve(value: unknown): void; reject(reason: unknown): void }[] = [];
  let ended: string | null = null;
  let stderr = "";
  // A write after the program ended fails here; the exit handler already rejects what waits.
  child.stdin.on("error", () => {});
  child.stderr.on("data", (chunk: Buffer) => {
    stderr += chunk.toString();
  });

  createInterface({ input: child.stdout }).on("line", (line) => {
    const next = waiting.shift();
    if (!next) return;
    try {
      const reply = JSON.parse(line) as { ok: boolean; value?: unknown; error?: string };
      if (reply.ok) next.resolve(reply.value);
      else next.reject(reply.error);
    } catch (error) {
      next.reject(`bad reply line from kinmap-sql-bridge: ${line} (${String(error)})`);
    }
  });
  const exited = new Promise<void>((done) => {
    const finish = (why: string) => {
      ended ??= why;
      for (const pending of waiting.splice(0)) pending.reject(ended);
      done();
    };
    child.on("exit", (code, signal) =>
      finish(`kinmap-sql-bridge ended (code ${code}, signal ${signal})${stderr ? `: ${stderr.trim()}` : ""}`),
    );
    child.on("error", (error) => finish(`kinmap-sql-bridge could not run: ${error.message}`));
  });

  return {
    configHome,
    dataDirectory: join(configHome, APPLICATION_IDENTIFIER),
    invoke(cmd, args = {}) {
      if (ended) return Promise.reject(ended);
      return new Promise((resolvePromise, rejectPromise) => {
        waiting.push({ resolve: resolvePromise, reject: rejectPromise });
        child.stdin.write(JSON.stringify({ cmd, args }) + "\n");
      });
    },
    async stop() {
      if (!ended) child.stdin.end();
      await exited;
      if (ownsFolder) rmSync(configHome, { recursive: true, force: true });
    },
  };
}
