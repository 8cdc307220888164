-- Change notifications: the realtime service streams the changes of the tables in the
-- `supabase_realtime` publication, and delivers each change only to subscribers whose select
-- policy lets them see the row. e2ee_config is left out: no client listens to it.
-- A hosted project has the publication already; it is created here only where it is missing.
-- Safe to run again.

do $$
declare
  t text;
begin
  if not exists (select 1 from pg_catalog.pg_publication where pubname = 'supabase_realtime') then
    create publication supabase_realtime;
  end if;
  foreach t in array array['contacts', 'rel_categories', 'reminders'] loop
    if not exists (select 1 from pg_catalog.pg_publication_tables
                    where pubname = 'supabase_realtime' and schemaname = 'public' and tablename = t) then
      execute format('alter publication supabase_realtime add table public.%I', t);
    end if;
  end loop;
end
$$;
