// The access rules as a table: each hostile or malformed request, its expected status, and the
// owner's rows unchanged afterwards (read back as the owner).
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { createHmac, randomUUID } from 'node:crypto';
import { newUser, contactRow, rest, startPrivateServer, ANON_KEY } from './helpers.mjs';

const b64 = (value) => Buffer.from(JSON.stringify(value)).toString('base64url');
function signed(claims, secret, header = { alg: 'HS256', typ: 'JWT' }) {
  const input = `${b64(header)}.${b64(claims)}`;
  return `${input}.${createHmac('sha256', secret).update(input).digest('base64url')}`;
}

let owner, attacker, c1, attackerRow;

async function ownerSnapshot() {
  const out = {};
  for (const table of ['contacts', 'rel_categories', 'reminders', 'e2ee_config']) {
    const { data, error } = await owner.client.from(table).select('*').order(table === 'reminders' ? 'contact_id' : 'user_id');
    assert.equal(error, null);
    out[table] = data;
  }
  return out;
}

before(async () => {
  owner = await newUser();
  attacker = await newUser();
  c1 = contactRow(owner.user.id, { name: 'Owned' });
  await owner.client.from('contacts').insert(c1);
  await owner.client.from('rel_categories').insert({ id: randomUUID(), user_id: owner.user.id, name: 'Mine', color: '#111111', sort: 1 });
  await owner.client.from('reminders').upsert({ user_id: owner.user.id, contact_id: c1.id, frequency_days: 30, enabled: 1 }, { onConflict: 'user_id,contact_id' });
  await owner.client.from('e2ee_config').upsert({ user_id: owner.user.id, salt: 's', verifier: 'v' }, { onConflict: 'user_id' });
  attackerRow = contactRow(attacker.user.id, { name: 'Attacker' });
  await attacker.client.from('contacts').insert(attackerRow);
});

function tamperedToken() {
  const [header, , signature] = attacker.session.access_token.split('.');
  const claims = JSON.parse(Buffer.from(attacker.session.access_token.split('.')[1], 'base64url'));
  return `${header}.${b64({ ...claims, sub: owner.user.id })}.${signature}`;
}
function unsignedToken() {
  const claims = JSON.parse(Buffer.from(attacker.session.access_token.split('.')[1], 'base64url'));
  return `${b64({ alg: 'none', typ: 'JWT' })}.${b64({ ...claims, sub: owner.user.id })}.`;
}

const upsert = { prefer: 'resolution=merge-duplicates' };
const cases = [
  // who, method, path, body, extra headers, expected status, expected error code
  ['no token', 'none', 'GET', () => 'contacts?select=*', undefined, {}, 401],
  ['anonymous key as token', 'anon', 'GET', () => 'contacts?select=*', undefined, {}, 401, '42501'],
  ['anonymous key writes', 'anon', 'POST', () => 'contacts', () => contactRow(owner.user.id), {}, 401],
  ['tampered signature', 'tampered', 'GET', () => `contacts?user_id=eq.${owner.user.id}`, undefined, {}, 401, 'PGRST301'],
  ['unsigned token (alg none)', 'unsigned', 'PATCH', () => `contacts?id=eq.${c1.id}`, () => ({ name: 'x' }), {}, 401],
  ['wrong apikey', 'attacker', 'GET', () => 'contacts', undefined, { apikey: 'sb_publishable_other' }, 401],
  ['select filtered on the owner', 'attacker', 'GET', () => `contacts?user_id=eq.${owner.user.id}`, undefined, {}, 200],
  ['select through or()', 'attacker', 'GET', () => `contacts?or=(user_id.eq.${owner.user.id},id.eq.${c1.id})`, undefined, {}, 200],
  ['single object of the owner', 'attacker', 'GET', () => `contacts?id=eq.${c1.id}`, undefined, { accept: 'application/vnd.pgrst.object+json' }, 406, 'PGRST116'],
  ['update the owner\'s row', 'attacker', 'PATCH', () => `contacts?id=eq.${c1.id}`, () => ({ name: 'pwned' }), {}, 204],
  ['hand own row to the owner', 'attacker', 'PATCH', () => `contacts?id=eq.${attackerRow.id}`, () => ({ user_id: owner.user.id }), {}, 403, '42501'],
  ['delete the owner\'s row', 'attacker', 'DELETE', () => `contacts?id=eq.${c1.id}`, undefined, {}, 204],
  ['delete by the owner\'s id', 'attacker', 'DELETE', () => `contacts?user_id=eq.${owner.user.id}`, undefined, {}, 204],
  ['insert with the owner\'s user_id', 'attacker', 'POST', () => 'contacts', () => contactRow(owner.user.id), {}, 403, '42501'],
  ['insert onto the owner\'s key', 'attacker', 'POST', () => 'contacts', () => ({ ...c1, user_id: attacker.user.id }), {}, 403],
  ['upsert onto the owner\'s key as self', 'attacker', 'POST', () => 'contacts?on_conflict=id', () => [{ ...c1, name: 'pwned', user_id: attacker.user.id }], upsert, 403, '42501'],
  ['upsert onto the owner\'s key as owner', 'attacker', 'POST', () => 'contacts?on_conflict=id', () => [{ ...c1, name: 'pwned' }], upsert, 403],
  ['reminder for the owner', 'attacker', 'POST', () => 'reminders?on_conflict=user_id,contact_id', () => ({ user_id: owner.user.id, contact_id: c1.id, frequency_days: 7, enabled: 0 }), upsert, 403],
  ['e2ee_config of the owner', 'attacker', 'POST', () => 'e2ee_config?on_conflict=user_id', () => ({ user_id: owner.user.id, salt: 'evil', verifier: 'evil' }), upsert, 403],
  ['delete the owner\'s e2ee_config', 'attacker', 'DELETE', () => `e2ee_config?user_id=eq.${owner.user.id}`, undefined, {}, 204],
  ['quote in a filter value', 'attacker', 'GET', () => `contacts?name=eq.x'%20OR%20'1'='1`, undefined, {}, 200],
  ['SQL after an or() list', 'attacker', 'GET', () => 'contacts?or=(name.eq.x)%20OR%201=1--', undefined, {}, 400],
  ['column outside the list', 'attacker', 'GET', () => 'contacts?select=*,password_hash', undefined, {}, 400],
  ['sub-select in select', 'attacker', 'GET', () => 'contacts?select=id,(select%20password_hash%20from%20users)', undefined, {}, 400],
  ['statement in order', 'attacker', 'GET', () => 'contacts?order=name;drop%20table%20contacts', undefined, {}, 400],
  ['expression in order', 'attacker', 'GET', () => 'contacts?order=(select%201)', undefined, {}, 400],
  ['statement as a filter column', 'attacker', 'GET', () => 'contacts?id;drop%20table%20contacts=eq.1', undefined, {}, 400],
  ['non-numeric limit', 'attacker', 'GET', () => 'contacts?limit=1;drop%20table%20contacts', undefined, {}, 400],
  ['statement as a body key', 'attacker', 'PATCH', () => `contacts?id=eq.${attackerRow.id}`, () => ({ 'name = 1; drop table contacts; --': 'x' }), {}, 400],
  ['table outside the list', 'attacker', 'GET', () => 'users', undefined, {}, 404],
  ['SQLite catalogue', 'attacker', 'GET', () => 'sqlite_master', undefined, {}, 404],
];

for (const [name, who, method, path, body, headers, status, code] of cases) {
  test(`security: ${name} -> ${status}, owner's rows unchanged`, async () => {
    const before = await ownerSnapshot();
    const token = { none: undefined, anon: ANON_KEY, tampered: tamperedToken(), unsigned: unsignedToken(),
      attacker: attacker.session.access_token }[who];
    const { apikey, ...rest_headers } = headers;
    const response = await rest(method, path(), { token, body: body?.(), headers: rest_headers, ...(apikey ? { apikey } : {}) });
    assert.equal(response.status, status, JSON.stringify(response.body));
    if (code) assert.equal(response.body.code, code);
    if (status >= 400) assert.equal(typeof response.body.message, 'string');
    if (status === 200) assert.deepEqual(response.body, []);
    assert.deepEqual(await ownerSnapshot(), before);
  });
}

test('security: a refused multi-row upsert writes none of its rows', async () => {
  const fresh = contactRow(attacker.user.id, { name: 'Fresh' });
  const response = await rest('POST', 'contacts?on_conflict=id', { token: attacker.session.access_token,
    body: [fresh, { ...c1, user_id: attacker.user.id }], headers: upsert });
  assert.equal(response.status, 403);
  const { data } = await attacker.client.from('contacts').select('id').eq('id', fresh.id);
  assert.deepEqual(data, []);
});

test('security: expired and foreign-key tokens are refused with their own codes', async (t) => {
  const secret = 'a-test-secret-that-is-long-enough-0123456789';
  const server = await startPrivateServer(['--jwt-secret', secret]);
  t.after(() => server.stop());
  const now = Math.floor(Date.now() / 1000);
  const claims = { sub: randomUUID(), role: 'authenticated', aud: 'authenticated', iat: now - 7200, exp: now - 3600 };
  const expired = await rest('GET', 'contacts', { token: signed(claims, secret), url: server.url });
  assert.equal(expired.status, 401);
  assert.equal(expired.body.code, 'PGRST303');
  assert.equal(expired.body.message, 'JWT expired');
  assert.match(expired.headers.get('www-authenticate'), /invalid_token/);
  const foreign = await rest('GET', 'contacts', { token: signed({ ...claims, exp: now + 3600 }, 'some-other-secret-0123456789-0123456789'), url: server.url });
  assert.equal(foreign.status, 401);
  assert.equal(foreign.body.code, 'PGRST301');
  const valid = await rest('GET', 'contacts', { token: signed({ ...claims, exp: now + 3600 }, secret), url: server.url });
  assert.equal(valid.status, 200);
});
