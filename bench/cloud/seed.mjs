// Signs up a bench user on the server at $1, stores 1,000 contacts and writes what the load runs
// need (token, user id, a 500-row upsert body) as JSON to $2.
import { createRequire } from 'node:module';
import { randomUUID } from 'node:crypto';
import { writeFileSync } from 'node:fs';

const requireFromWeb = createRequire(new URL('../../web/package.json', import.meta.url));
const { createClient } = requireFromWeb('@supabase/supabase-js');
const [url, out, key] = process.argv.slice(2);
const client = createClient(url, key, { auth: { persistSession: false, autoRefreshToken: false } });
const { data, error } = await client.auth.signUp({ email: `bench-${randomUUID()}@example.test`, password: 'bench password' });
if (error) throw error;
const userId = data.user.id;

export function contact(i) {
  const now = new Date().toISOString();
  return { id: randomUUID(), user_id: userId, name: `Person ${i}`, role: 'Engineer', company: 'Acme', industry: 'Software',
    city: 'Oslo', phone: '+47 000 00 000', email: `p${i}@example.test`, notes: 'Met at a conference; likes tea.',
    resource_tags: 'rust,music', met_at: null, birthday: '1990-01-01', preferences: null, strength: i % 100,
    last_contact_at: now, interaction_count: i % 7, category_id: null, is_demo: 0, created_at: now, updated_at: now,
    deleted_at: null, enc: null };
}
const rows = Array.from({ length: 1000 }, (_, i) => contact(i));
for (let i = 0; i < rows.length; i += 500) {
  const r = await client.from('contacts').upsert(rows.slice(i, i + 500), { onConflict: 'id' });
  if (r.error) throw r.error;
}
writeFileSync(out, JSON.stringify({ token: data.session.access_token, userId, upsert: rows.slice(0, 500) }));
