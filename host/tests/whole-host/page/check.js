// The whole-host check page: exercises the bridge, the origin and the storage of the real host
// and writes one row per check into sqlite:kinmap.db, which the test driver reads afterwards.
"use strict";

const DB = "sqlite:kinmap.db";
const TOKEN_KEY = "kinmap_whole_host_token";
const INDEX_MARK = 'data-page="index"';

const expect = (condition, message) => {
  if (!condition) throw new Error(message);
};

// Settles a promise into { rejected, value } so a rejection can be inspected, not just caught.
const settle = (promise) => promise.then((value) => ({ rejected: false, value }), (value) => ({ rejected: true, value }));

const invoke = (cmd, args) => window.__KINMAP_HOST__.invoke(cmd, args);
const sql = {
  execute: (query, values = []) => invoke("plugin:sql|execute", { db: DB, query, values }),
  select: (query, values = []) => invoke("plugin:sql|select", { db: DB, query, values }),
};

const results = [];
function show(name, ok, detail) {
  const item = document.createElement("li");
  item.className = ok ? "ok" : "fail";
  item.textContent = detail ? `${name}: ${detail}` : name;
  document.getElementById("results").append(item);
}
async function check(name, body) {
  let ok = false;
  let detail = "";
  try {
    detail = String((await body()) ?? "");
    ok = true;
  } catch (e) {
    detail = e instanceof Error ? e.message : `non-Error thrown: ${String(e)}`;
  }
  results.push([name, ok, detail]);
  show(name, ok, detail);
}

async function firstRunChecks() {
  await check("host flag and bridge are injected before the page's scripts", () => {
    expect(window.__seenAtStart.flag === true, `flag at start: ${window.__seenAtStart.flag}`);
    expect(window.__seenAtStart.bridge === "function", `invoke at start: ${window.__seenAtStart.bridge}`);
    expect(window.__KINMAP_IS_HOST__ === true, "host flag is not true");
    expect(window.KinmapHost === undefined, "the public host object must not be injected");
  });

  await check("origin is kinmap://localhost and a secure context", () => {
    expect(location.origin === "kinmap://localhost", `origin ${location.origin}`);
    expect(location.href === "kinmap://localhost/index.html", `href ${location.href}`);
    expect(window.isSecureContext === true, "isSecureContext is false");
    expect(typeof crypto.subtle?.deriveKey === "function", "crypto.subtle is missing");
  });

  await check("the page area is 1280 × 820", () => {
    expect(window.innerWidth === 1280 && window.innerHeight === 820, `${window.innerWidth} × ${window.innerHeight}`);
  });

  await check("PBKDF2 + AES-GCM round trip in crypto.subtle", async () => {
    const encoder = new TextEncoder();
    const text = "人脉 round trip ✓ 😀";
    const salt = crypto.getRandomValues(new Uint8Array(16));
    const base = await crypto.subtle.importKey("raw", encoder.encode("correct horse battery"), "PBKDF2", false, ["deriveKey"]);
    const key = await crypto.subtle.deriveKey({ name: "PBKDF2", salt, iterations: 200000, hash: "SHA-256" }, base,
      { name: "AES-GCM", length: 256 }, false, ["encrypt", "decrypt"]);
    const iv = crypto.getRandomValues(new Uint8Array(12));
    const sealed = new Uint8Array(await crypto.subtle.encrypt({ name: "AES-GCM", iv }, key, encoder.encode(text)));
    const opened = new TextDecoder().decode(await crypto.subtle.decrypt({ name: "AES-GCM", iv }, key, sealed));
    expect(opened === text, `decrypted ${opened}`);
    sealed[0] ^= 1;
    const tampered = await settle(crypto.subtle.decrypt({ name: "AES-GCM", iv }, key, sealed));
    expect(tampered.rejected, "a tampered ciphertext was accepted");
    expect(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/.test(crypto.randomUUID()), "randomUUID");
  });

  await check("select rows keep column order, text and numbers", async () => {
    const rows = await sql.select("SELECT ? AS zebra, 2 AS apple, ? AS middle, NULL AS empty", ["人脉 ✓ 😀", 1.5]);
    expect(rows.length === 1, `rows ${JSON.stringify(rows)}`);
    expect(JSON.stringify(Object.keys(rows[0])) === '["zebra","apple","middle","empty"]', `keys ${Object.keys(rows[0])}`);
    expect(rows[0].zebra === "人脉 ✓ 😀" && rows[0].apple === 2 && rows[0].middle === 1.5 && rows[0].empty === null,
      JSON.stringify(rows[0]));
  });

  await check("overlapping commands each get their own answer", async () => {
    const answers = await Promise.all(Array.from({ length: 24 }, (_, i) => sql.select("SELECT ? AS n, zeroblob(?) AS pad", [i, i * 1000])));
    answers.forEach((rows, i) => expect(rows[0].n === i && rows[0].pad.length === i * 1000, `answer ${i} was ${rows[0].n}`));
  });

  await check("a large answer crosses the bridge intact", async () => {
    const rows = await sql.select("SELECT hex(zeroblob(500000)) AS h");
    expect(rows[0].h.length === 1000000 && /^0+$/.test(rows[0].h), `length ${rows[0].h.length}`);
  });

  await check("a refused command rejects with a string", async () => {
    const refused = await settle(invoke("plugin:shell|execute", { program: "sh", args: ["-c", "true"] }));
    expect(refused.rejected, "plugin:shell|execute was not refused");
    expect(typeof refused.value === "string", `rejected with a ${typeof refused.value}`);
    expect(/plugin:shell\|execute/.test(refused.value) && /not allowed/.test(refused.value), refused.value);
    return refused.value;
  });

  await check("a database error rejects with its text", async () => {
    const failed = await settle(sql.select("SELECT * FROM no_such_table"));
    expect(failed.rejected && typeof failed.value === "string", `settled ${JSON.stringify(failed)}`);
    expect(failed.value.startsWith("error returned from database: (code: 1) "), failed.value);
    const unloaded = await settle(invoke("plugin:sql|select", { db: "sqlite:other.db", query: "SELECT 1", values: [] }));
    expect(unloaded.rejected && unloaded.value === "database sqlite:other.db not loaded", String(unloaded.value));
  });

  await check("the asset scheme resolves /, /nothing/here/ and /index%2Ehtml to index.html", async () => {
    for (const path of ["/", "/nothing/here/", "/index%2Ehtml", "/index.html/", "/%zz", "/%FF%FE/"]) {
      const response = await fetch(path);
      const text = await response.text();
      expect(response.status === 200 && text.includes(INDEX_MARK), `${path}: ${response.status}`);
      expect(response.headers.get("content-type").startsWith("text/html"), `${path}: ${response.headers.get("content-type")}`);
    }
    const notFound = await (await fetch("/_not-found")).text();
    expect(notFound.includes('data-page="not-found"'), "/_not-found did not serve /_not-found.html");
    const script = await fetch("/check.js");
    expect(script.headers.get("content-type").startsWith("text/javascript"), `check.js: ${script.headers.get("content-type")}`);
  });

  await check("fetch to a loopback server works with a CORS preflight", async () => {
    const rows = await sql.select("SELECT value FROM config WHERE key = 'probe_url'");
    expect(rows.length === 1, "the driver did not leave the probe server's address");
    const response = await fetch(`${rows[0].value}/probe`, {
      method: "POST",
      headers: { "content-type": "application/json", "x-kinmap-check": "1" },
      body: JSON.stringify({ from: "page" }),
    });
    const seen = await response.json();
    expect(seen.origin === "kinmap://localhost", `origin seen by the server: ${seen.origin}`);
    expect(seen.preflightOrigin === "kinmap://localhost", `preflight origin: ${seen.preflightOrigin}`);
    expect(seen.body?.from === "page", `body ${JSON.stringify(seen.body)}`);
  });

  await check("localStorage accepts a value", async () => {
    const token = crypto.randomUUID();
    localStorage.setItem(TOKEN_KEY, token);
    expect(localStorage.getItem(TOKEN_KEY) === token, "read back differs");
    await sql.execute("INSERT INTO runs (run, token) VALUES (1, ?)", [token]);
  });
}

async function secondRunChecks() {
  await check("localStorage survives a restart of the host", async () => {
    const rows = await sql.select("SELECT token FROM runs WHERE run = 1");
    expect(rows.length === 1, "the first run left no token");
    const kept = localStorage.getItem(TOKEN_KEY);
    expect(kept === rows[0].token, `stored ${rows[0].token}, found ${kept}`);
    await sql.execute("INSERT INTO runs (run, token) VALUES (2, ?)", [kept]);
  });
  await check("the database written by the first run is still there", async () => {
    const rows = await sql.select("SELECT count(*) AS n FROM results WHERE run = 1");
    expect(rows[0].n > 0, "no results of the first run");
    return `${rows[0].n} rows`;
  });
}

async function main() {
  const status = document.getElementById("status");
  const loaded = await invoke("plugin:sql|load", { db: DB });
  if (loaded !== DB) throw new Error(`load answered ${JSON.stringify(loaded)}`);
  await sql.execute("CREATE TABLE IF NOT EXISTS results (run INTEGER, name TEXT, ok INTEGER, detail TEXT)");
  await sql.execute("CREATE TABLE IF NOT EXISTS runs (run INTEGER PRIMARY KEY, token TEXT)");
  await sql.execute("CREATE TABLE IF NOT EXISTS done (run INTEGER)");
  await sql.execute("CREATE TABLE IF NOT EXISTS config (key TEXT PRIMARY KEY, value TEXT)");
  const run = (await sql.select("SELECT count(*) AS n FROM runs"))[0].n + 1;
  status.textContent = `run ${run}`;
  if (run === 1) await firstRunChecks();
  else await secondRunChecks();
  for (const [name, ok, detail] of results) {
    await sql.execute("INSERT INTO results (run, name, ok, detail) VALUES (?, ?, ?, ?)", [run, name, ok ? 1 : 0, detail]);
  }
  await sql.execute("INSERT INTO done (run) VALUES (?)", [run]);
  status.textContent = `run ${run}: ${results.filter((r) => r[1]).length} of ${results.length} checks passed`;
}

main().catch((e) => {
  document.getElementById("status").textContent = `the check page failed: ${e instanceof Error ? e.message : String(e)}`;
});
