// The real desktop host with the real interface embedded, under a virtual display: a first start
// without an account opens the page in local mode, which creates kinmap.db with its four tables.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { APP_ID } from "./support/sqlBridge.mjs";
import { queryFile } from "./support/sqliteFile.mjs";
import { startXvfb } from "./support/xvfb.mjs";

function hostBinary() {
  const bin = join(process.env.KINMAP_BUILD_DIR ?? "", "host", "kinmap");
  if (!existsSync(bin)) throw new Error(`${bin} is missing: build the host first (./kinmap build)`);
  return bin;
}

async function waitFor(what, check, ms = 60_000) {
  const end = Date.now() + ms;
  let last;
  while (Date.now() < end) {
    try {
      const value = check();
      if (value) return value;
    } catch (error) {
      last = error;
    }
    await new Promise((ok) => setTimeout(ok, 200));
  }
  throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ""}`);
}

let xvfb;
let work;
let host;
let hostLog = "";

before(async () => {
  xvfb = await startXvfb();
  work = mkdtempSync(join(tmpdir(), "kinmap-real-host-"));
});

after(async () => {
  if (host && host.exitCode === null) {
    host.kill("SIGTERM");
    await new Promise((ok) => host.once("exit", ok));
  }
  await xvfb?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
});

describe("the real host", () => {
  it("a first start creates kinmap.db with its four tables and the mode local", async () => {
    const config = join(work, "home", ".config");
    mkdirSync(config, { recursive: true });
    host = spawn(hostBinary(), [], {
      env: {
        ...process.env,
        DISPLAY: xvfb.display,
        HOME: join(work, "home"),
        XDG_CONFIG_HOME: config,
        // Xvfb has no GL: software paths for GTK and WebKit.
        GSK_RENDERER: "cairo",
        WEBKIT_DISABLE_COMPOSITING_MODE: "1",
        LIBGL_ALWAYS_SOFTWARE: "1",
      },
      stdio: ["ignore", "pipe", "pipe"],
    });
    host.stdout.on("data", (d) => (hostLog += d));
    host.stderr.on("data", (d) => (hostLog += d));
    const db = join(config, APP_ID, "kinmap.db");
    try {
      const mode = await waitFor("the sync mode in kinmap.db", () => {
        if (host.exitCode !== null) throw new Error(`the host ended with ${host.exitCode}`);
        if (!existsSync(db)) return null;
        const rows = queryFile(db, "SELECT value FROM sync_meta WHERE key = 'sync_mode'");
        return rows[0]?.value;
      });
      assert.equal(mode, "local");
      const tables = queryFile(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name").map((r) => r.name);
      assert.deepEqual(tables, ["contacts", "rel_categories", "reminders", "sync_meta"]);
    } catch (error) {
      error.message += `\nhost output:\n${hostLog.slice(-2000)}`;
      throw error;
    }
    const artifacts = process.env.KINMAP_ARTIFACTS;
    if (artifacts) {
      mkdirSync(join(artifacts, "e2e"), { recursive: true });
      // The page needs a moment after its first write to finish drawing the empty state.
      await new Promise((ok) => setTimeout(ok, 1500));
      execFileSync("import", ["-display", xvfb.display, "-window", "root", join(artifacts, "e2e", "real-host-first-start.png")]);
    }
  });
});
