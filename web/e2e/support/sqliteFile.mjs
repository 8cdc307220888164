// Reads the page's SQLite file with the sqlite3 command-line program, as a person checking it
// would: what the page stored is really in the file.
import { execFileSync } from "node:child_process";

/** Rows of a query as objects (sqlite3 -json); an empty result is an empty list. */
export function queryFile(file, sql) {
  const out = execFileSync("sqlite3", ["-json", "-readonly", file, sql], {
    encoding: "utf8",
    stdio: ["ignore", "pipe", "pipe"],
  });
  return out.trim() ? JSON.parse(out) : [];
}
