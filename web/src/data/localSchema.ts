// The local database's schema: one text of four idempotent statements, run at every start.
// No NOT NULL, no foreign keys, no indexes and no version: existing tables are never altered.

export const LOCAL_SCHEMA = `
CREATE TABLE IF NOT EXISTS contacts (
  id TEXT PRIMARY KEY,
  user_id TEXT,
  name TEXT,
  role TEXT,
  company TEXT,
  industry TEXT,
  city TEXT,
  phone TEXT,
  email TEXT,
  notes TEXT,
  resource_tags TEXT,
  met_at TEXT,
  birthday TEXT,
  preferences TEXT,
  strength INTEGER DEFAULT 50,
  last_contact_at TEXT,
  interaction_count INTEGER DEFAULT 0,
  category_id TEXT,
  is_demo INTEGER DEFAULT 0,
  created_at TEXT,
  updated_at TEXT,
  deleted_at TEXT,
  synced INTEGER DEFAULT 0
);
CREATE TABLE IF NOT EXISTS rel_categories (
  id TEXT PRIMARY KEY,
  user_id TEXT,
  name TEXT,
  color TEXT,
  sort INTEGER DEFAULT 0,
  preset_key TEXT DEFAULT '',
  created_at TEXT,
  updated_at TEXT,
  deleted_at TEXT,
  synced INTEGER DEFAULT 0
);
CREATE TABLE IF NOT EXISTS reminders (
  contact_id TEXT PRIMARY KEY,
  user_id TEXT,
  frequency_days INTEGER DEFAULT 30,
  enabled INTEGER DEFAULT 1,
  updated_at TEXT,
  deleted_at TEXT,
  synced INTEGER DEFAULT 0
);
CREATE TABLE IF NOT EXISTS sync_meta (
  key TEXT PRIMARY KEY,
  value TEXT
);
`;

/** The schema's statements: split at every ";", trimmed, empty pieces dropped. */
export function schemaStatements(schema: string = LOCAL_SCHEMA): string[] {
  return schema
    .split(";")
    .map((s) => s.trim())
    .filter((s) => s.length > 0);
}
