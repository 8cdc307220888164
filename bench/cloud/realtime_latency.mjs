// Write-to-event latency: one client inserts a contact, a second client of the same user waits
// for the postgres_changes event. Prints the median and 95th percentile in milliseconds as JSON.
import { createRequire } from 'node:module';
import { randomUUID } from 'node:crypto';

const requireFromWeb = createRequire(new URL('../../web/package.json', import.meta.url));
const { createClient } = requireFromWeb('@supabase/supabase-js');
const [url, key, runsText] = process.argv.slice(2);
const runs = Number(runsText ?? 50);
const options = { auth: { persistSession: false, autoRefreshToken: false }, realtime: { transport: globalThis.WebSocket } };
const writer = createClient(url, key, options);
const email = `rt-bench-${randomUUID()}@example.test`;
const { data, error } = await writer.auth.signUp({ email, password: 'bench password' });
if (error) throw error;
const listener = createClient(url, key, options);
await listener.auth.signInWithPassword({ email, password: 'bench password' });
const userId = data.user.id;

let resolveEvent = null;
await new Promise((resolve, reject) => {
  listener.channel(`rt-${userId}`)
    .on('postgres_changes', { event: '*', schema: 'public', table: 'contacts', filter: `user_id=eq.${userId}` },
      () => resolveEvent?.())
    .subscribe((status) => (status === 'SUBSCRIBED' ? resolve() : status === 'CHANNEL_ERROR' ? reject(new Error(status)) : null));
});

const samples = [];
for (let i = 0; i < runs + 5; i++) {
  const arrived = new Promise((resolve) => { resolveEvent = resolve; });
  const start = performance.now();
  const { error: insertError } = await writer.from('contacts').insert({ id: randomUUID(), user_id: userId, name: `R${i}` });
  if (insertError) throw insertError;
  await arrived;
  if (i >= 5) samples.push(performance.now() - start);  // the first few warm up connections
}
samples.sort((a, b) => a - b);
console.log(JSON.stringify({ median: samples[Math.floor(samples.length / 2)], p95: samples[Math.floor(samples.length * 0.95)] }));
await listener.removeAllChannels();
listener.realtime.disconnect();
process.exit(0);
