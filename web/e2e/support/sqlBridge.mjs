// The real stdio bridge program (kinmap-sql-bridge) with its own data directory: the page's
// host bridge object is wired to it, so a page in Chromium talks to the host's own database code.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";

/** The application identifier: the host's data directory under the configuration folder. */
export const APP_ID = "app.kinmap.desktop";

export function bridgeBinary() {
  const buildDir = process.env.KINMAP_BUILD_DIR;
  if (!buildDir) throw new Error("KINMAP_BUILD_DIR is not set: cannot find kinmap-sql-bridge");
  const bin = join(buildDir, "host", "kinmap-sql-bridge");
  if (!existsSync(bin)) throw new Error(`${bin} is missing: build the host first`);
  return bin;
}

/**
 * Starts the bridge with a fresh XDG_CONFIG_HOME. invoke(cmd, args) resolves with the command's
 * value or rejects with its error text, as the host's bridge object does.
 */
export function startSqlBridge() {
  const configHome = mkdtempSync(join(tmpdir(), "kinmap-e2e-config-"));
  const child = spawn(bridgeBinary(), [], {
    env: { ...process.env, XDG_CONFIG_HOME: configHome },
    stdio: ["pipe", "pipe", "inherit"],
  });
  const waiting = [];
  let ended = null;
  createInterface({ input: child.stdout }).on("line", (line) => {
    const next = waiting.shift();
    if (!next) return;
    try {
      const reply = JSON.parse(line);
      if (reply.ok) next.resolve(reply.value);
      else next.reject(reply.error);
    } catch (error) {
      next.reject(`bad reply line from the bridge: ${line} (${error})`);
    }
  });
  child.on("exit", (code, signal) => {
    ended = `the bridge program ended (code ${code}, signal ${signal})`;
    for (const w of waiting.splice(0)) w.reject(ended);
  });
  return {
    configHome,
    databaseFile: join(configHome, APP_ID, "kinmap.db"),
    // Replies come in request order, so a queue pairs them with their requests.
    invoke(cmd, args) {
      if (ended) return Promise.reject(ended);
      return new Promise((resolve, reject) => {
        waiting.push({ resolve, reject });
        child.stdin.write(JSON.stringify({ cmd, args: args ?? {} }) + "\n");
      });
    },
    async stop() {
      if (!ended) {
        child.stdin.end();
        await new Promise((ok) => child.once("exit", ok));
      }
      rmSync(configHome, { recursive: true, force: true });
    },
  };
}
