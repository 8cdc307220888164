-- Row-level security: a signed-in user reads, writes and deletes only rows whose `user_id` is
-- their own. One policy per operation, for the role `authenticated` only; `(select auth.uid())`
-- is evaluated once per statement rather than once per row. Safe to run again.
--
-- What this gives, per table:
--   select / update / delete  another user's rows are invisible; such updates and deletes
--                             affect 0 rows;
--   insert                    a row whose user_id is not the caller's is refused (42501);
--   update                    handing an own row to another user is refused (42501);
--   upsert                    ON CONFLICT DO UPDATE onto another user's row is refused (42501)
--                             because that row fails the update policy's `using`.
--
-- The same statements run for all four tables so that none of them can drift from the others.

do $$
declare
  t text;
begin
  foreach t in array array['contacts', 'rel_categories', 'reminders', 'e2ee_config'] loop
    execute format('alter table public.%I enable row level security', t);

    execute format('drop policy if exists %I on public.%I', t || '_select_own', t);
    execute format('create policy %I on public.%I for select to authenticated'
                   ' using ((select auth.uid()) = user_id)', t || '_select_own', t);

    execute format('drop policy if exists %I on public.%I', t || '_insert_own', t);
    execute format('create policy %I on public.%I for insert to authenticated'
                   ' with check ((select auth.uid()) = user_id)', t || '_insert_own', t);

    execute format('drop policy if exists %I on public.%I', t || '_update_own', t);
    execute format('create policy %I on public.%I for update to authenticated'
                   ' using ((select auth.uid()) = user_id)'
                   ' with check ((select auth.uid()) = user_id)', t || '_update_own', t);

    execute format('drop policy if exists %I on public.%I', t || '_delete_own', t);
    execute format('create policy %I on public.%I for delete to authenticated'
                   ' using ((select auth.uid()) = user_id)', t || '_delete_own', t);

    -- Signed-out callers (the public key alone) get nothing at all, not even an empty answer,
    -- as with the stand-in server. service_role is the operator's key and bypasses the policies.
    execute format('revoke all on table public.%I from public, anon', t);
    execute format('grant select, insert, update, delete on table public.%I to authenticated', t);
    execute format('grant all on table public.%I to service_role', t);
  end loop;
end
$$;
