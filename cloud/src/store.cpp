/*
 * Opens the server's SQLite file and prepares it: a busy timeout, WAL journaling, foreign keys,
 * then the account and data tables created if absent. It then reads the persisted last write stamp
 * to seed the StampClock. It also reads and upserts single key/value rows of the settings table.
 * setting and set_setting take the store's mutex themselves, while save_last_stamp takes none and
 * runs inside write(), which already holds it.
 */
#include "store.hpp"

#include "sql_values.hpp"
#include "tables.hpp"

namespace kinmap::cloud {

namespace {
// Sessions are deleted with their user and refresh tokens with their session; these cascades act
// only because open() turns foreign_keys on first.
constexpr const char* kAccountSchema = R"sql(
CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS users (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  user_metadata TEXT NOT NULL DEFAULT '{}',
  email_confirmed_at TEXT,
  confirmation_sent_at TEXT,
  last_sign_in_at TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS sessions (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS sessions_user ON sessions (user_id);
CREATE TABLE IF NOT EXISTS refresh_tokens (
  token_hash TEXT PRIMARY KEY,
  session_id TEXT NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
  revoked INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS refresh_tokens_session ON refresh_tokens (session_id);
)sql";
}  // namespace

const std::string& WriteContext::stamp() {
    // The first call advances the clock once and caches the string; later calls in the same
    // request return it unchanged. Example: with last 1000 and a wall reading of 999, the stamp is
    // 1001.
    if (!m_stamp) m_stamp = format_timestamp(m_clock.next(now_millis()));
    return *m_stamp;
}

Result<std::unique_ptr<Store>> Store::open(const std::string& path) {
    auto db = sqlite::Database::open(path);
    if (!db) return Error{"cannot open data file " + path + ": " + db.error().message, db.error().code};
    // A locked database is retried for up to 5000 ms before a statement fails as busy.
    sqlite3_busy_timeout(db->get(), 5000);
    for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", "PRAGMA foreign_keys=ON"}) {
        if (auto r = db->exec(pragma); !r) return r.error();
    }
    if (auto r = db->exec(kAccountSchema); !r) return Error{"cannot create the account tables: " + r.error().message};
    if (auto r = db->exec(tables_schema_sql()); !r) return Error{"cannot create the data tables: " + r.error().message};
    Connection connection(db.value());
    // The store does not exist yet, so a temporary Connection over the open database reads the
    // setting.
    auto rows = query_rows(connection, "SELECT value FROM settings WHERE key = 'last_stamp'", {});
    if (!rows) return rows.error();
    std::int64_t last = 0;
    // A missing row means a fresh file, and the clock starts at 0; the stored value is the decimal
    // text save_last_stamp writes, and std::stoll throws on text that is not a number.
    if (!rows->empty()) last = std::stoll(rows->front()["value"].get<std::string>());
    return std::unique_ptr<Store>(new Store(std::move(db.value()), last));
}

Result<void> Store::save_last_stamp() {
    // The upsert replaces the value when the key already exists, so the settings table keeps
    // exactly one last_stamp row.
    auto r = execute(m_connection, "INSERT INTO settings (key, value) VALUES ('last_stamp', ?1) "
                           "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                     {std::to_string(m_clock.last())});
    if (!r) return r.error();
    return {};
}

Result<std::optional<std::string>> Store::setting(const std::string& key) {
    std::lock_guard lock(m_mutex);
    auto rows = query_rows(m_connection, "SELECT value FROM settings WHERE key = ?1", {key});
    if (!rows) return rows.error();
    // An empty optional means the key is absent, which callers can tell apart from a failed query.
    if (rows->empty()) return std::optional<std::string>{};
    return std::optional<std::string>{rows->front()["value"].get<std::string>()};
}

Result<void> Store::set_setting(const std::string& key, const std::string& value) {
    std::lock_guard lock(m_mutex);
    auto r = execute(m_connection, "INSERT INTO settings (key, value) VALUES (?1, ?2) "
                           "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                     {key, value});
    if (!r) return r.error();
    return {};
}

}  // namespace kinmap::cloud
