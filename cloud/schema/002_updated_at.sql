-- Server time for `updated_at` on contacts, rel_categories and reminders. Sync pulls whatever has
-- a stamp greater than the device's cursor, so stamps come from this server's clock, never a
-- device's, and for one owner they must only ever go up:
--
--   * one stamp per transaction (one REST request is one transaction): all rows of a multi-row
--     upsert, and the insert and update halves of an upsert, share it;
--   * strictly greater than the owner's previous stamp, the previous plus 1 ms when the clock has
--     not moved on or has stepped back;
--   * handed out under a row lock on the owner's clock row that is held until commit, so the
--     owner's transactions commit in stamp order: once a reader sees a stamp, every smaller stamp
--     of that owner is already committed and a cursor never passes over a row still in flight.
--
-- The clock is per owner because cursors are per owner: writers of different accounts never wait
-- for one another. Safe to run again.

create schema if not exists kinmap_private;
revoke all on schema kinmap_private from public;

create table if not exists kinmap_private.stamp_clock (
  user_id   uuid primary key,
  last_at   timestamp(3) not null, -- UTC, the owner's last stamp
  last_xact xid8 not null          -- the transaction that took it
);
revoke all on table kinmap_private.stamp_clock from public;

-- Runs as the schema's owner so that callers need no rights on the clock; search_path is empty
-- so that nothing a caller defines can stand in for the names below.
create or replace function kinmap_private.stamp_updated_at()
returns trigger
language plpgsql
security definer
set search_path = ''
as $$
declare
  now_utc constant timestamp(3) := date_trunc('milliseconds', clock_timestamp() at time zone 'utc');
  xact    constant xid8 := pg_current_xact_id();
  stamp   timestamp(3);
  owner_xact xid8;
begin
  if new.user_id is null then
    -- Leaves the refusal to the table's own not-null check, whose message names the column.
    new.updated_at := to_char(now_utc, 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"');
    return new;
  end if;
  -- Later rows of the same transaction reuse its stamp without writing the clock row again.
  select c.last_at, c.last_xact into stamp, owner_xact
    from kinmap_private.stamp_clock c
   where c.user_id = new.user_id;
  if owner_xact is distinct from xact then
    -- Waits for another open transaction of the same owner, then reads its committed stamp.
    insert into kinmap_private.stamp_clock as c (user_id, last_at, last_xact)
         values (new.user_id, now_utc, xact)
    on conflict (user_id) do update
         set last_at = case when c.last_xact = excluded.last_xact then c.last_at
                            else greatest(excluded.last_at, c.last_at + interval '1 millisecond') end,
             last_xact = excluded.last_xact
    returning c.last_at into stamp;
  end if;
  new.updated_at := to_char(stamp, 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"');
  return new;
end
$$;
revoke all on function kinmap_private.stamp_updated_at() from public;

create or replace trigger contacts_stamp_updated_at
  before insert or update on public.contacts
  for each row execute function kinmap_private.stamp_updated_at();
create or replace trigger rel_categories_stamp_updated_at
  before insert or update on public.rel_categories
  for each row execute function kinmap_private.stamp_updated_at();
create or replace trigger reminders_stamp_updated_at
  before insert or update on public.reminders
  for each row execute function kinmap_private.stamp_updated_at();
