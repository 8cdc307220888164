// Applies the hosted schema to the PostgreSQL server named by PGHOST / PGUSER / PGDATABASE (a
// superuser; a throwaway cluster) and checks it the way the REST layer uses it: as role
// `authenticated` with a user's claims set, two users against every operation on every table,
// then the server-time stamps. Writes JUnit XML to the path given as the only argument and exits
// non-zero when a check fails.
//
// Usage: PSQL=/path/to/psql PGHOST=… PGUSER=postgres node check-schema.mjs OUT.xml
import { spawn, spawnSync } from "node:child_process";
import { readdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const PSQL = process.env.PSQL ?? "psql";
const here = dirname(fileURLToPath(import.meta.url));
const schemaDir = join(here, "..");
const schemaFiles = readdirSync(schemaDir).filter((f) => /^\d+_.*\.sql$/.test(f)).sort();
const reportPath = process.argv[2];
if (!reportPath) {
  console.error("usage: node check-schema.mjs OUT.xml");
  process.exit(2);
}

// ---------------------------------------------------------------------------------------------
// psql

const PSQL_ARGS = ["-X", "-q", "-t", "-A", "-v", "VERBOSITY=verbose", "-v", "ON_ERROR_ROLLBACK=on"];
const errorCodes = (stderr) => [...stderr.matchAll(/ERROR:\s+([0-9A-Z]{5}):/g)].map((m) => m[1]);

function psql(script, extraArgs = []) {
  const r = spawnSync(PSQL, [...PSQL_ARGS, ...extraArgs], { input: script, encoding: "utf8", timeout: 30000 });
  if (r.error) throw new Error(`could not run psql: ${r.error.message}`);
  return { status: r.status, stdout: r.stdout, stderr: r.stderr, errors: errorCodes(r.stderr) };
}

function psqlAsync(script) {
  const child = spawn(PSQL, PSQL_ARGS, { stdio: ["pipe", "pipe", "pipe"] });
  let stdout = "", stderr = "";
  child.stdout.on("data", (d) => (stdout += d));
  child.stderr.on("data", (d) => (stderr += d));
  child.stdin.end(script);
  return new Promise((resolve, reject) => {
    child.on("error", reject);
    child.on("close", (status) => resolve({ status, stdout, stderr, errors: errorCodes(stderr) }));
  });
}

// Output between `\echo @@name` markers, keyed by name.
function sections(stdout) {
  const out = {};
  let current = null;
  for (const line of stdout.split("\n")) {
    const m = /^@@(\w+)$/.exec(line);
    if (m) { current = m[1]; out[current] = []; } else if (current && line !== "") out[current].push(line);
  }
  return Object.fromEntries(Object.entries(out).map(([k, v]) => [k, v.join("\n")]));
}

const lit = (v) => (v === null ? "null" : typeof v === "number" ? String(v) : `'${String(v).replace(/'/g, "''")}'`);

// ---------------------------------------------------------------------------------------------
// Fixture: users A and B own one row in every table; C, D and E own nothing at the start.

const user = (tag) => `${tag.repeat(8)}-0000-4000-8000-${tag.repeat(12)}`;
const rowId = (tag) => `${tag.repeat(8)}-1111-4111-8111-${tag.repeat(12)}`;
const A = user("a"), B = user("b"), C = user("c");
const T0 = "2024-01-01T00:00:00.000Z";
const STAMP_FORM = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/;

// Each table: its key column, its upsert conflict target, the columns a client writes, and one
// column whose value marks a row's version (`mark(n)`: the text that column reads back as).
const TABLES = [
  {
    table: "contacts", key: "id", conflict: "id", idKeyed: true,
    columns: ["id", "user_id", "name", "strength", "created_at", "updated_at", "deleted_at"],
    values: (key, owner, n) => [key, owner, `version ${n}`, 50, T0, T0, null],
    probe: "name", mark: (n) => `version ${n}`,
  },
  {
    table: "rel_categories", key: "id", conflict: "id", idKeyed: true,
    columns: ["id", "user_id", "name", "color", "sort", "preset_key", "created_at", "updated_at", "deleted_at"],
    values: (key, owner, n) => [key, owner, `version ${n}`, "#4aa3df", 1, "", T0, T0, null],
    probe: "name", mark: (n) => `version ${n}`,
  },
  {
    table: "reminders", key: "contact_id", conflict: "user_id, contact_id", idKeyed: false,
    columns: ["contact_id", "user_id", "frequency_days", "enabled", "updated_at", "deleted_at"],
    values: (key, owner, n) => [key, owner, n, 1, T0, null],
    probe: "frequency_days", mark: (n) => String(n),
  },
  {
    table: "e2ee_config", key: "user_id", conflict: "user_id", idKeyed: false,
    columns: ["user_id", "salt", "verifier", "updated_at"],
    values: (_key, owner, n) => [owner, "AAECAwQFBgcICQoLDA0ODw==", `version ${n}`, T0],
    probe: "verifier", mark: (n) => `version ${n}`,
  },
];

// The key of the row `owner` would have in table t: e2ee_config is keyed by the owner itself.
const keyOf = (t, tag) => (t.key === "user_id" ? user(tag) : rowId(tag));

const insertSql = (t, key, owner, n) =>
  `insert into public.${t.table} (${t.columns.join(", ")}) values (${t.values(key, owner, n).map(lit).join(", ")})`;
// As the REST layer writes an upsert with merge-duplicates: every sent column from the new row.
const upsertSql = (t, key, owner, n) =>
  `${insertSql(t, key, owner, n)} on conflict (${t.conflict}) do update set ` +
  t.columns.map((c) => `${c} = excluded.${c}`).join(", ");
const markSql = (t, n) => lit(t.values("", "", n)[t.columns.indexOf(t.probe)]);
const counted = (dml) => `with w as (${dml} returning 1) select count(*) from w`;
const probeOf = (t, key) => `select coalesce((select ${t.probe}::text from public.${t.table} where ${t.key} = ${lit(key)}), 'absent')`;

// Every table's rows in one digest, read as the superuser, to show that a refused or empty
// operation changed nothing anywhere.
const FINGERPRINT =
  "select md5(coalesce(string_agg(r, E'\\n' order by r), '')) from (" +
  TABLES.map((t) => `select '${t.table} ' || x::text as r from public.${t.table} x`).join(" union all ") + ") s";

function seedSql() {
  const rows = [];
  for (const t of TABLES) for (const tag of ["a", "b"]) rows.push(`${insertSql(t, keyOf(t, tag), user(tag), 1)};`);
  return rows.join("\n");
}

function claimsSql(role, sub) {
  if (role === "anon") return "set local role anon;";
  return `set local role authenticated;\nset local request.jwt.claims to ${lit(JSON.stringify({ sub, role: "authenticated" }))};`;
}

// Runs `op` inside a transaction that is rolled back afterwards, as `role` with the user's
// claims, between two superuser reads: the fingerprint before, and `after` (default: the
// fingerprint again). Returns what each part printed and the error codes raised.
function asCaller({ role = "authenticated", sub, op, after = FINGERPRINT }) {
  const script = [
    "begin;",
    "\\echo @@before", `${FINGERPRINT};`,
    claimsSql(role, sub),
    "\\echo @@op", `${op};`,
    "reset role;",
    "\\echo @@after", `${after};`,
    "rollback;",
  ].join("\n");
  const r = psql(script);
  if (r.status !== 0) throw new Error(`psql ended with status ${r.status}: ${r.stderr}`);
  return { ...sections(r.stdout), errors: r.errors, stderr: r.stderr };
}

// ---------------------------------------------------------------------------------------------
// Checks

const results = [];
async function check(group, name, body) {
  const started = Date.now();
  let failure = null;
  try {
    await body();
  } catch (e) {
    failure = e instanceof Error ? e.message : String(e);
  }
  results.push({ group, name, failure, seconds: (Date.now() - started) / 1000 });
  console.log(`${failure ? "FAIL" : "ok  "} ${group}: ${name}${failure ? `\n       ${failure.replace(/\n/g, "\n       ")}` : ""}`);
}

// `detail` (say, what psql printed on stderr) goes below the one-line summary.
function expectEqual(actual, expected, what, detail = "") {
  if (actual !== expected) {
    throw new Error(`${what}: expected ${JSON.stringify(expected)}, got ${JSON.stringify(actual)}${detail ? `\n${detail}` : ""}`);
  }
}

// The operation answered `value` (or raised exactly the listed errors) and left the state as
// `after` expects; "unchanged" compares the fingerprint before and after.
function expectOutcome(r, { value, errors = [], after = "unchanged" }) {
  expectEqual(r.errors.join(","), errors.join(","), "errors raised", r.stderr.trim());
  if (value !== undefined) expectEqual(r.op ?? "", value, "operation answer");
  if (after === "unchanged") expectEqual(r.after, r.before, "state after the operation (fingerprint)");
  else expectEqual(r.after, after, "state after the operation");
}

function applySchema() {
  for (const file of schemaFiles) {
    const r = psql("", ["-v", "ON_ERROR_STOP=1", "-f", join(schemaDir, file)]);
    if (r.status !== 0) throw new Error(`${file} failed: ${r.stderr.trim()}`);
  }
}

const RLS_DENIED = "42501";

function tableChecks(t) {
  const kA = keyOf(t, "a"), kB = keyOf(t, "b"), kC = keyOf(t, "c");
  const cases = [
    // Own rows: readable, insertable, updatable, upsertable, deletable.
    ["sees its own rows and none of another user's", () => asCaller({
      sub: A, op: `select coalesce(string_agg(${t.key}::text, ',' order by ${t.key}::text), '') from public.${t.table}`,
    }), { value: kA }],
    ["inserts a row of its own and reads it back", () => asCaller({
      sub: C, op: counted(insertSql(t, kC, C, 2)), after: probeOf(t, kC),
    }), { value: "1", after: t.mark(2) }],
    ["updates its own row", () => asCaller({
      sub: A, op: counted(`update public.${t.table} set ${t.probe} = ${markSql(t, 2)} where ${t.key} = ${lit(kA)}`),
      after: probeOf(t, kA),
    }), { value: "1", after: t.mark(2) }],
    ["upserts onto its own row", () => asCaller({
      sub: A, op: counted(upsertSql(t, kA, A, 2)), after: probeOf(t, kA),
    }), { value: "1", after: t.mark(2) }],
    ["deletes its own row", () => asCaller({
      sub: A, op: counted(`delete from public.${t.table} where ${t.key} = ${lit(kA)}`), after: probeOf(t, kA),
    }), { value: "1", after: "absent" }],
    // Another user's rows: first as the app asks (by key), then with no filter and no RETURNING,
    // so that only the write policy stands between the caller and the other rows (a filter or
    // RETURNING brings the select policy in as well).
    ["an update by another user's key affects 0 rows; an unfiltered one only its own", () => asCaller({
      sub: A,
      op: `${counted(`update public.${t.table} set ${t.probe} = ${markSql(t, 3)} where ${t.key} = ${lit(kB)}`)};\n` +
        `update public.${t.table} set ${t.probe} = ${markSql(t, 3)}`,
      after: `${probeOf(t, kA)} || ' ' || (${probeOf(t, kB)})`,
    }), { value: "0", after: `${t.mark(3)} ${t.mark(1)}` }],
    ["a delete by another user's key affects 0 rows; an unfiltered one only its own", () => asCaller({
      sub: A,
      op: `${counted(`delete from public.${t.table} where ${t.key} = ${lit(kB)}`)};\ndelete from public.${t.table}`,
      after: `${probeOf(t, kA)} || ' ' || (${probeOf(t, kB)})`,
    }), { value: "0", after: `absent ${t.mark(1)}` }],
    ["an insert with another user's id is refused", () => asCaller({
      sub: A, op: insertSql(t, kC, C, 3),
    }), { errors: [RLS_DENIED] }],
    ["handing its own row to another user is refused", () => asCaller({
      sub: A, op: `update public.${t.table} set user_id = ${lit(C)}`,
    }), { errors: [RLS_DENIED] }],
    ["an upsert onto another user's row is refused", () => asCaller({
      sub: A, op: upsertSql(t, kB, B, 3),
    }), { errors: [RLS_DENIED] }],
    ["the public key alone can neither read nor write", () => asCaller({
      role: "anon", op: `select count(*) from public.${t.table};\n${insertSql(t, kC, C, 3)}`,
    }), { errors: [RLS_DENIED, RLS_DENIED] }],
  ];
  if (t.idKeyed) {
    // The key is the row id alone, so an upsert may name another user's id with the caller's own
    // user_id: the conflicting row is someone else's and must stay untouched.
    cases.push(["an upsert with its own user_id onto another user's id is refused", () => asCaller({
      sub: A, op: upsertSql(t, kB, A, 3),
    }), { errors: [RLS_DENIED] }]);
  }
  return cases;
}

// One committed write as user `sub`, answering the stamps it wrote.
function committedWrite(sub, dml) {
  const r = psql(`begin;\n${claimsSql("authenticated", sub)}\n${dml};\ncommit;`);
  if (r.status !== 0 || r.errors.length) throw new Error(`write failed: ${r.stderr.trim()}`);
  return r.stdout.trim().split("\n").filter(Boolean);
}

async function main() {
  await check("setup", "the schema applies to a fresh database", () => {
    const auth = psql("", ["-v", "ON_ERROR_STOP=1", "-f", join(here, "auth-stand-in.sql")]);
    if (auth.status !== 0) throw new Error(`auth stand-in failed: ${auth.stderr.trim()}`);
    applySchema();
  });
  await check("setup", "the schema applies again over itself", applySchema);

  await check("setup", "the tables have the columns of the app's records", () => {
    const expected = {
      contacts: "id user_id name role company industry city phone email notes resource_tags met_at birthday " +
        "preferences strength last_contact_at interaction_count category_id is_demo created_at updated_at deleted_at enc",
      rel_categories: "id user_id name color sort preset_key created_at updated_at deleted_at enc",
      reminders: "contact_id user_id frequency_days enabled updated_at deleted_at",
      e2ee_config: "user_id salt verifier updated_at",
    };
    const r = psql("select table_name || ': ' || string_agg(column_name::text, ' ' order by ordinal_position) " +
      "from information_schema.columns where table_schema = 'public' group by table_name order by table_name;");
    const actual = Object.fromEntries(r.stdout.trim().split("\n").map((l) => l.split(": ")));
    for (const [table, cols] of Object.entries(expected)) expectEqual(actual[table], cols, `columns of ${table}`);
  });

  await check("setup", "the realtime publication carries contacts, rel_categories and reminders", () => {
    const r = psql("select string_agg(tablename::text, ',' order by tablename) from pg_publication_tables " +
      "where pubname = 'supabase_realtime';");
    expectEqual(r.stdout.trim(), "contacts,rel_categories,reminders", "published tables");
  });

  const seeded = psql(seedSql());
  if (seeded.status !== 0 || seeded.errors.length) throw new Error(`could not seed the fixture: ${seeded.stderr}`);

  for (const t of TABLES) {
    for (const [name, run, expected] of tableChecks(t)) {
      await check(t.table, name, () => expectOutcome(run(), expected));
    }
  }

  await check("row security", "signed-in users can neither read nor change the stamp clock", () => {
    const r = asCaller({
      sub: A,
      op: "select count(*) from kinmap_private.stamp_clock;\n" +
        `update kinmap_private.stamp_clock set last_at = now() + interval '1 year' where user_id = ${lit(A)}`,
    });
    expectOutcome(r, { errors: [RLS_DENIED, RLS_DENIED] });
  });

  // Server time. User D writes (and commits) only rows of its own.
  const D = user("d"), E = user("e");
  const contactD = rowId("d"), categoryD = rowId("f");

  await check("updated_at", "one server stamp per request, in the app's form, whatever the client sent", () => {
    const rows = [["2099-01-01T00:00:00.000Z", contactD], ["2000-01-01T00:00:00.000Z", rowId("9")], [null, rowId("8")]];
    const stamps = committedWrite(D,
      `insert into public.contacts (id, user_id, name, updated_at) values ` +
      rows.map(([sent, id]) => `(${lit(id)}, ${lit(D)}, 'n', ${lit(sent)})`).join(", ") + ` returning updated_at;\n` +
      `${upsertSql(TABLES[2], contactD, D, 30)} returning updated_at`);
    expectEqual(stamps.length, 4, "stamps returned");
    expectEqual(new Set(stamps).size, 1, `distinct stamps in one request (${stamps.join(", ")})`);
    if (!STAMP_FORM.test(stamps[0])) throw new Error(`stamp ${stamps[0]} is not in the form YYYY-MM-DDTHH:MM:SS.sssZ`);
    const skew = Math.abs(Date.parse(stamps[0]) - Date.now());
    if (skew > 60000) throw new Error(`stamp ${stamps[0]} is not the server's time (off by ${skew} ms)`);
  });

  await check("updated_at", "stamps of quick successive requests strictly increase across the tables", () => {
    // Autocommitted statements back to back in one session: many land in the same millisecond.
    const writes = [];
    for (let i = 0; i < 12; i++) {
      writes.push(`update public.contacts set name = 'n${i}' where id = ${lit(contactD)} returning updated_at;`);
      writes.push(`${upsertSql(TABLES[1], categoryD, D, i)} returning updated_at;`);
      writes.push(`${upsertSql(TABLES[2], contactD, D, i)} returning updated_at;`);
    }
    const r = psql(`${claimsSql("authenticated", D).replace(/set local/g, "set")}\n${writes.join("\n")}`);
    if (r.status !== 0 || r.errors.length) throw new Error(`writes failed: ${r.stderr.trim()}`);
    const stamps = r.stdout.trim().split("\n");
    expectEqual(stamps.length, writes.length, "stamps returned");
    for (let i = 1; i < stamps.length; i++) {
      if (!(stamps[i] > stamps[i - 1])) throw new Error(`stamp ${i} (${stamps[i]}) is not after stamp ${i - 1} (${stamps[i - 1]})`);
    }
  });

  await check("updated_at", "stamps keep going up when the server clock stands still or steps back", () => {
    // Moves D's last stamp a day ahead, as if the clock had been stepped back by a day.
    const ahead = psql(`update kinmap_private.stamp_clock set last_at = '2031-05-06 07:08:09.990' where user_id = ${lit(D)} returning 1;`);
    expectEqual(ahead.stdout.trim(), "1", "clock rows moved ahead");
    const first = committedWrite(D, `update public.contacts set name = 'x' where id = ${lit(contactD)} returning updated_at`);
    const second = committedWrite(D, `${upsertSql(TABLES[2], contactD, D, 7)} returning updated_at`);
    expectEqual(`${first} ${second}`, "2031-05-06T07:08:09.991Z 2031-05-06T07:08:09.992Z", "stamps after the step back");
  });

  await check("updated_at", "a writer waits for the same owner's open write; other owners do not", async () => {
    // The holder stamps a row of D and stays open; while it does, a second write of D cannot
    // take a stamp (so it cannot commit a stamp that a reader sees before the holder's), and a
    // write of E goes through at once.
    const holder = psqlAsync(`set application_name = 'kinmap-stamp-holder';\nbegin;\n${claimsSql("authenticated", D)}\n` +
      `update public.contacts set name = 'held' where id = ${lit(contactD)};\nselect pg_sleep(3);\ncommit;`);
    let holding = false;
    for (let i = 0; i < 100 && !holding; i++) {
      const r = psql("select count(*) from pg_stat_activity where application_name = 'kinmap-stamp-holder' and wait_event = 'PgSleep';");
      holding = r.stdout.trim() === "1";
      if (!holding) await new Promise((res) => setTimeout(res, 50));
    }
    if (!holding) throw new Error("the holding transaction never reached its pause");
    const sameOwner = psql(`begin;\n${claimsSql("authenticated", D)}\nset local lock_timeout = '300ms';\n` +
      `update public.rel_categories set name = 'blocked' where id = ${lit(categoryD)};\ncommit;`);
    const otherOwner = psql(`begin;\n${claimsSql("authenticated", E)}\nset local lock_timeout = '300ms';\n` +
      `${insertSql(TABLES[0], rowId("e"), E, 1)};\ncommit;`);
    const held = await holder;
    expectEqual(held.errors.join(","), "", "errors of the holding write", held.stderr.trim());
    expectEqual(sameOwner.errors.join(","), "55P03", "errors of the same owner's write", sameOwner.stderr.trim());
    expectEqual(otherOwner.errors.join(","), "", "errors of the other owner's write", otherOwner.stderr.trim());
  });
}

function writeReport() {
  const esc = (s) => s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
  const failures = results.filter((r) => r.failure).length;
  const total = results.reduce((s, r) => s + r.seconds, 0);
  const cases = results.map((r) =>
    `    <testcase classname="cloud-schema.${esc(r.group)}" name="${esc(r.name)}" time="${r.seconds.toFixed(3)}">` +
    (r.failure ? `<failure message="${esc(r.failure.split("\n")[0])}">${esc(r.failure)}</failure>` : "") +
    "</testcase>");
  writeFileSync(reportPath, `<?xml version="1.0" encoding="UTF-8"?>\n<testsuites>\n` +
    `  <testsuite name="35-cloud-schema" tests="${results.length}" failures="${failures}" time="${total.toFixed(3)}">\n` +
    `${cases.join("\n")}\n  </testsuite>\n</testsuites>\n`);
  return failures;
}

let crashed = null;
try {
  await main();
} catch (e) {
  crashed = e instanceof Error ? e.message : String(e);
  results.push({ group: "setup", name: "the checks ran to the end", failure: crashed, seconds: 0 });
  console.error(`35-cloud-schema: ${crashed}`);
}
const failures = writeReport();
console.log(`${results.length - failures} passed, ${failures} failed`);
process.exit(failures > 0 ? 1 : 0);
