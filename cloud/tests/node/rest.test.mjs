// Every table call the app makes, through the unmodified official client, plus the server's own
// updated_at stamps.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { newUser, contactRow, TIMESTAMP, sleep } from './helpers.mjs';

function category(userId, fields = {}) {
  const now = new Date().toISOString();
  return { id: randomUUID(), user_id: userId, name: 'Work', color: '#e0504f', sort: 1, preset_key: '',
    created_at: now, updated_at: now, deleted_at: null, enc: null, ...fields };
}

test('live contacts of the user, strongest first, with integers as numbers', async () => {
  const { client, user } = await newUser();
  const rows = [contactRow(user.id, { name: 'Weak', strength: 20 }), contactRow(user.id, { name: 'Strong', strength: 90 }),
    contactRow(user.id, { name: 'Gone', strength: 99, deleted_at: '2025-01-01T00:00:00.000Z' })];
  for (const row of rows) assert.equal((await client.from('contacts').insert(row)).status, 201);
  const { data, error, status } = await client.from('contacts').select('*').eq('user_id', user.id)
    .is('deleted_at', null).order('strength', { ascending: false });
  assert.equal(error, null);
  assert.equal(status, 200);
  assert.deepEqual(data.map((c) => c.name), ['Strong', 'Weak']);
  assert.equal(data[0].strength, 90);
  assert.equal(data[0].interaction_count, 0);
  assert.equal(data[0].role, '');
  assert.equal(data[0].industry, null);
  assert.equal(Object.keys(data[0]).length, 23);
});

test('insert answers 201 without a body, or the row with select() and single()', async () => {
  const { client, user } = await newUser();
  const plain = await client.from('contacts').insert(contactRow(user.id));
  assert.equal(plain.status, 201);
  assert.equal(plain.data, null);
  const row = contactRow(user.id, { name: 'Bo' });
  const many = await client.from('contacts').insert(row).select();
  assert.equal(many.status, 201);
  assert.equal(many.data.length, 1);
  const single = await client.from('rel_categories').insert(category(user.id)).select().single();
  assert.equal(single.status, 201);
  assert.equal(single.data.name, 'Work');
  assert.equal(single.data.sort, 1);
  const duplicate = await client.from('contacts').insert(row);
  assert.equal(duplicate.status, 409);
  assert.equal(duplicate.error.code, '23505');
});

test('updates by id, by id list and by category answer 204, or rows with select()', async () => {
  const { client, user } = await newUser();
  const cat = category(user.id);
  const [a, b, c] = [contactRow(user.id, { name: 'A', category_id: cat.id }), contactRow(user.id, { name: 'B', category_id: cat.id }),
    contactRow(user.id, { name: 'C' })];
  await client.from('contacts').insert([a, b, c]);

  const one = await client.from('contacts').update({ last_contact_at: '2025-06-01T10:00:00.000Z', interaction_count: 1 })
    .eq('id', c.id).eq('user_id', user.id);
  assert.equal(one.status, 204);
  const list = await client.from('contacts').update({ city: 'Oslo' }).in('id', [a.id, c.id]);
  assert.equal(list.status, 204);
  const byCategory = await client.from('contacts').update({ category_id: null }).eq('user_id', user.id)
    .eq('category_id', cat.id).select();
  assert.equal(byCategory.status, 200);
  assert.deepEqual(byCategory.data.map((r) => r.name).sort(), ['A', 'B']);

  const { data } = await client.from('contacts').select('name,city,category_id,interaction_count').order('name');
  assert.deepEqual(data, [
    { name: 'A', city: 'Oslo', category_id: null, interaction_count: 0 },
    { name: 'B', city: null, category_id: null, interaction_count: 0 },
    { name: 'C', city: 'Oslo', category_id: null, interaction_count: 1 },
  ]);
});

test('upsert on id: 201 when it creates, 200 when every row is an update; columns= limits what is written', async () => {
  const { client, user } = await newUser();
  const a = contactRow(user.id, { name: 'A' });
  const b = contactRow(user.id, { name: 'B', notes: 'keep' });
  const created = await client.from('contacts').upsert([a, b], { onConflict: 'id' });
  assert.equal(created.status, 201);
  // A row without "notes" next to one with it: the union of keys is written, the gap becomes null.
  const again = await client.from('contacts').upsert([{ id: a.id, user_id: user.id, name: 'A2', notes: 'n' },
    { id: b.id, user_id: user.id, name: 'B2' }], { onConflict: 'id' }).select('id,name,notes,strength');
  assert.equal(again.status, 200);
  const byName = Object.fromEntries(again.data.map((r) => [r.name, r]));
  assert.deepEqual(byName.A2, { id: a.id, name: 'A2', notes: 'n', strength: 50 });
  assert.deepEqual(byName.B2, { id: b.id, name: 'B2', notes: null, strength: 50 });
});

test('upsert with missing=default leaves absent keys to the column defaults', async () => {
  const { client, user } = await newUser();
  const id = randomUUID();
  const { error } = await client.from('contacts').upsert([{ id, user_id: user.id, name: 'D' },
    { id: randomUUID(), user_id: user.id, name: 'E', strength: 70 }], { onConflict: 'id', defaultToNull: false });
  assert.equal(error, null);
  const { data } = await client.from('contacts').select('strength,interaction_count,is_demo,created_at').eq('id', id).single();
  assert.equal(data.strength, 50);
  assert.equal(data.interaction_count, 0);
  assert.equal(data.is_demo, 0);
  assert.match(data.created_at, TIMESTAMP);
});

test('reminders upsert on user_id,contact_id and read back a column list', async () => {
  const { client, user } = await newUser();
  const contactId = randomUUID();
  const first = await client.from('reminders').upsert({ user_id: user.id, contact_id: contactId, frequency_days: 30,
    enabled: 1, deleted_at: null }, { onConflict: 'user_id,contact_id' });
  assert.equal(first.status, 201);
  const second = await client.from('reminders').upsert({ user_id: user.id, contact_id: contactId, frequency_days: 7,
    enabled: 0, deleted_at: null }, { onConflict: 'user_id,contact_id' });
  assert.equal(second.status, 200);
  const { data } = await client.from('reminders').select('contact_id, frequency_days, enabled').eq('user_id', user.id);
  assert.deepEqual(data, [{ contact_id: contactId, frequency_days: 7, enabled: 0 }]);
});

test('e2ee_config: maybeSingle gives null then the row; upsert on user_id; delete by user_id', async () => {
  const { client, user } = await newUser();
  const none = await client.from('e2ee_config').select('salt,verifier').eq('user_id', user.id).maybeSingle();
  assert.equal(none.error, null);
  assert.equal(none.data, null);
  for (const salt of ['s1', 's2']) {
    const { error } = await client.from('e2ee_config').upsert({ user_id: user.id, salt, verifier: 'v' }, { onConflict: 'user_id' });
    assert.equal(error, null);
  }
  const one = await client.from('e2ee_config').select('salt,verifier').eq('user_id', user.id).maybeSingle();
  assert.deepEqual(one.data, { salt: 's2', verifier: 'v' });
  const single = await client.from('e2ee_config').select('*').eq('user_id', 'nobody').single();
  assert.equal(single.status, 406);
  assert.equal(single.error.code, 'PGRST116');
  assert.equal((await client.from('e2ee_config').delete().eq('user_id', user.id)).status, 204);
  assert.equal((await client.from('e2ee_config').select('salt').eq('user_id', user.id).maybeSingle()).data, null);
});

test('pull paging: gt cursor, keyset or(...and(...)), several orders and limit', async () => {
  const { client, user } = await newUser();
  const rows = Array.from({ length: 7 }, (_, i) => contactRow(user.id, { name: `P${i}` }));
  await client.from('contacts').upsert(rows, { onConflict: 'id' });  // one request: one shared stamp
  const seen = [];
  let cursor = { t: '', id: '' };
  for (;;) {
    let query = client.from('contacts').select('id,updated_at').eq('user_id', user.id);
    if (cursor.t) query = query.or(`updated_at.gt.${cursor.t},and(updated_at.eq.${cursor.t},id.gt.${cursor.id})`);
    const { data, error } = await query.order('updated_at', { ascending: true }).order('id', { ascending: true }).limit(3);
    assert.equal(error, null);
    seen.push(...data.map((r) => r.id));
    if (data.length < 3) break;
    cursor = { t: data.at(-1).updated_at, id: data.at(-1).id };
  }
  assert.deepEqual(seen, rows.map((r) => r.id).sort());

  const { data: stampRows } = await client.from('contacts').select('updated_at').eq('user_id', user.id).limit(1);
  const later = await client.from('contacts').select('id').eq('user_id', user.id).gt('updated_at', stampRows[0].updated_at);
  assert.deepEqual(later.data, []);
});

test('the server stamps updated_at: its own clock, one stamp per request, strictly increasing', async () => {
  const { client, user } = await newUser();
  const rows = [contactRow(user.id, { updated_at: '2001-01-01T00:00:00.000Z' }), contactRow(user.id, { updated_at: '2099-01-01T00:00:00.000Z' })];
  const before = new Date(Date.now() - 5000).toISOString();
  const up = await client.from('contacts').upsert(rows, { onConflict: 'id' }).select('updated_at,created_at');
  const stamps = up.data.map((r) => r.updated_at);
  assert.match(stamps[0], TIMESTAMP);
  assert.equal(stamps[0], stamps[1], 'one stamp for the whole request');
  assert.ok(stamps[0] > before && stamps[0] < '2099', 'the client value is not kept');
  let last = stamps[0];
  for (let i = 0; i < 5; i++) {
    const { data } = await client.from('contacts').update({ name: `N${i}` }).eq('id', rows[0].id).select('updated_at').single();
    assert.ok(data.updated_at > last, `${data.updated_at} > ${last}`);
    last = data.updated_at;
  }
  const cat = await client.from('rel_categories').insert(category(user.id, { updated_at: '2001-01-01T00:00:00.000Z' })).select('updated_at').single();
  assert.ok(cat.data.updated_at > last);
});

test('delete with a filter removes only the matching rows', async () => {
  const { client, user } = await newUser();
  const [a, b] = [contactRow(user.id), contactRow(user.id)];
  await client.from('contacts').insert([a, b]);
  const { status } = await client.from('contacts').delete().eq('id', a.id);
  assert.equal(status, 204);
  const { data } = await client.from('contacts').select('id');
  assert.deepEqual(data, [{ id: b.id }]);
  await sleep(0);
});
