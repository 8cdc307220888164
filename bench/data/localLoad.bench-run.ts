// The local store's load of a large owner through LocalDataSource and the real stdio bridge,
// against the same three queries run directly in C++ on the same file (direct_load).
// Run by run.sh under vitest (globals on), which compiles this file; prints one JSON line.
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { LocalDataSource } from "../../web/src/data/localDataSource";
import type { SqlValue } from "../../web/src/data/sqlHandle";
import { openTestDatabase } from "../../web/src/data/testing/localStore";

const CONTACTS = 10_000;
const CATEGORIES = 20;
const REMINDERS = 5_000;
const RUNS = Number(process.env.KINMAP_BENCH_RUNS ?? 9);
const OWNER = "dev-bench-owner";
const directLoad = process.env.KINMAP_DIRECT_LOAD!;

function median(xs: number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

const pad = (n: number) => String(n).padStart(5, "0");
const uuid = (kind: number, n: number) => `${kind.toString(16).padStart(8, "0")}-0000-4000-8000-${String(n).padStart(12, "0")}`;
const ts = (n: number) => new Date(Date.UTC(2025, 0, 1) + n * 60_000).toISOString();

test("load of 10,000 contacts, 20 categories, 5,000 reminders", async () => {
  // A fresh temporary data folder, removed by dispose().
  const db = await openTestDatabase();
  try {
    const ds = new LocalDataSource({ openDatabase: async () => db.handle });
    await ds.init();
    // "local" mode: a load's sync run returns at once, so only the local reads are measured.
    await ds.setSyncMode(OWNER, "local");

    // Seeded in a few large statements; 400 rows x 23 values stays under SQLite's variable limit.
    const contactCols = 23;
    for (let start = 0; start < CONTACTS; start += 400) {
      const rows: string[] = [];
      const values: SqlValue[] = [];
      for (let i = start; i < Math.min(CONTACTS, start + 400); i++) {
        rows.push(`(${Array(contactCols).fill("?").join(", ")})`);
        values.push(
          uuid(1, i), OWNER, `联系人 ${pad(i)}`, "产品经理", `公司 ${i % 300}`, "互联网", "上海",
          `+86 138 0000 ${pad(i)}`, `person${i}@example.com`, `备注：第 ${i} 位联系人，上次见面聊了新项目。`,
          "投资,招聘,技术", "2023 年会", "1990-05-17", "咖啡，不吃辣",
          (i * 37) % 101, ts(i), i % 17, uuid(2, i % CATEGORIES), 0, ts(i), ts(i), null, 1,
        );
      }
      await db.handle.execute(
        "INSERT INTO contacts (id, user_id, name, role, company, industry, city, phone, email, notes, resource_tags, " +
          "met_at, birthday, preferences, strength, last_contact_at, interaction_count, category_id, is_demo, " +
          `created_at, updated_at, deleted_at, synced) VALUES ${rows.join(", ")}`,
        values,
      );
    }
    for (let i = 0; i < CATEGORIES; i++) {
      await db.handle.execute(
        "INSERT INTO rel_categories (id, user_id, name, color, sort, preset_key, created_at, updated_at, synced) " +
          "VALUES (?, ?, ?, ?, ?, '', ?, ?, 1)",
        [uuid(2, i), OWNER, `分类 ${i}`, "#4aa3df", i + 1, ts(i), ts(i)],
      );
    }
    for (let start = 0; start < REMINDERS; start += 1000) {
      const rows: string[] = [];
      const values: SqlValue[] = [];
      for (let i = start; i < Math.min(REMINDERS, start + 1000); i++) {
        rows.push("(?, ?, ?, ?, ?, NULL, 1)");
        values.push(uuid(1, i * 2), OWNER, [7, 14, 30, 60, 90][i % 5], i % 5 === 0 ? 0 : 1, ts(i));
      }
      await db.handle.execute(
        "INSERT INTO reminders (contact_id, user_id, frequency_days, enabled, updated_at, deleted_at, synced) " +
          `VALUES ${rows.join(", ")}`,
        values,
      );
    }

    const times: number[] = [];
    let loaded = 0;
    for (let i = 0; i < RUNS + 2; i++) {
      const t0 = performance.now();
      const result = await ds.load(OWNER);
      const ms = performance.now() - t0;
      loaded = result.contacts.length + result.categories.length + Object.keys(result.reminders).length;
      if (i >= 2) times.push(ms);
    }
    const file = join(db.bridge.dataDirectory, "kinmap.db");
    const direct = JSON.parse(execFileSync(directLoad, [file, OWNER, String(RUNS)], { encoding: "utf8" })) as {
      median_ms: number;
      rows: number;
    };
    expect(direct.rows).toBe(loaded);
    const viaBridge = median(times);
    console.log(
      JSON.stringify({
        bench: "data/local-load",
        rows: loaded,
        local_data_source_ms: Number(viaBridge.toFixed(2)),
        direct_cpp_ms: direct.median_ms,
        ratio: Number((viaBridge / direct.median_ms).toFixed(1)),
      }),
    );
  } finally {
    await db.dispose();
  }
});
