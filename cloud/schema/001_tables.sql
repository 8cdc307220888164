-- Kinmap's four cloud tables, their keys and owner indexes. Safe to run again: nothing is
-- dropped or altered once it exists.
--
-- Column names and meanings are those of the app's records, so one row reads the same in the
-- local database, in this schema and in the stand-in server.
--
-- Timestamps are text in the app's exact form YYYY-MM-DDTHH:MM:SS.sssZ (UTC, milliseconds):
-- clients compare them as text, and a hosted backend must hand back exactly what the stand-in
-- server does. The ordering keys (`updated_at`, `id`, `contact_id`) use the "C" collation so
-- that comparisons and sorts are byte order whatever the database's default collation is; that
-- is the order the app and the stand-in's SQLite use for cursors and keyset paging.
--
-- `user_id` is uuid: it only ever holds account ids (device ids "dev-…" are handed over to the
-- account before anything is pushed), and auth.uid() is a uuid, so the row-level-security test
-- `(select auth.uid()) = user_id` compares like with like without a cast on either side, a
-- malformed owner is refused by the type, and the owner indexes stay 16 bytes wide. The REST
-- layer returns a uuid as its canonical lower-case text, the same text the session gives the
-- app as the user's id.
--
-- Columns with a default refuse null, as on the stand-in server, so that both accept the same
-- rows; a row that leaves such a column out gets the default.

create table if not exists public.contacts (
  id                text collate "C" primary key,
  user_id           uuid not null,
  name              text,
  role              text,
  company           text,
  industry          text,
  city              text,
  phone             text,
  email             text,
  notes             text,
  resource_tags     text,
  met_at            text,
  birthday          text,
  preferences       text,
  strength          integer not null default 50,
  last_contact_at   text,
  interaction_count integer not null default 0,
  category_id       text,
  is_demo           integer not null default 0,
  created_at        text,
  updated_at        text collate "C" not null, -- stamped by the server (002_updated_at.sql)
  deleted_at        text,
  enc               text                       -- encrypted personal fields, opaque here
);

create table if not exists public.rel_categories (
  id         text collate "C" primary key,
  user_id    uuid not null,
  name       text,
  color      text,
  sort       integer not null default 0,
  preset_key text not null default '',
  created_at text,
  updated_at text collate "C" not null,
  deleted_at text,
  enc        text
);

-- At most one reminder per contact and owner; (user_id, contact_id) is the upsert's conflict key.
create table if not exists public.reminders (
  contact_id     text collate "C" not null,
  user_id        uuid not null,
  frequency_days integer not null default 30,
  enabled        integer not null default 1,
  updated_at     text collate "C" not null,
  deleted_at     text,
  primary key (user_id, contact_id)
);

-- One row per account: the salt and verifier of its encryption passphrase. `updated_at` is the
-- client's own value; no cursor pages over this table.
create table if not exists public.e2ee_config (
  user_id    uuid primary key,
  salt       text,
  verifier   text,
  updated_at text
);

-- Every query filters on the owner; sync pulls page by (updated_at, id) after a cursor, so the
-- owner index carries the paging key too. The primary keys of reminders and e2ee_config already
-- lead with user_id.
create index if not exists contacts_user_id_updated_at_idx
  on public.contacts (user_id, updated_at, id);
create index if not exists rel_categories_user_id_updated_at_idx
  on public.rel_categories (user_id, updated_at, id);
create index if not exists reminders_user_id_updated_at_idx
  on public.reminders (user_id, updated_at, contact_id);
