// Accounts and sessions through the unmodified official client.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { makeClient, newUser, uniqueEmail, PASSWORD, startPrivateServer, ANON_KEY } from './helpers.mjs';

test('sign-up answers a session and user shaped as the client expects', async () => {
  const { session, user, email } = await newUser();
  assert.equal(session.token_type, 'bearer');
  assert.equal(session.expires_in, 3600);
  assert.ok(session.refresh_token && session.access_token);
  assert.equal(user.email, email);
  assert.equal(user.aud, 'authenticated');
  const claims = JSON.parse(Buffer.from(session.access_token.split('.')[1], 'base64url'));
  for (const claim of ['sub', 'aud', 'exp', 'iat', 'iss', 'email', 'role', 'aal', 'amr', 'session_id', 'is_anonymous']) {
    assert.ok(claim in claims, `claim ${claim}`);
  }
  assert.equal(claims.sub, user.id);
  assert.equal(claims.role, 'authenticated');
  assert.equal(claims.exp - claims.iat, 3600);
});

test('sign-in trims and ignores case of the address; wrong password and unknown user are refused alike', async () => {
  const { email } = await newUser();
  const client = makeClient();
  const ok = await client.auth.signInWithPassword({ email: `  ${email.toUpperCase()} `, password: PASSWORD });
  assert.equal(ok.error, null);
  assert.equal(ok.data.user.email, email);
  for (const attempt of [{ email, password: 'wrong password' }, { email: uniqueEmail('nobody'), password: PASSWORD }]) {
    const { data, error } = await client.auth.signInWithPassword(attempt);
    assert.equal(data.session, null);
    assert.equal(error.message, 'Invalid login credentials');
    assert.equal(error.code, 'invalid_credentials');
    assert.equal(error.status, 400);
  }
});

test('sign-up refuses a taken address (any case) and a short password', async () => {
  const { email } = await newUser();
  const client = makeClient();
  const taken = await client.auth.signUp({ email: email.toUpperCase(), password: PASSWORD });
  assert.equal(taken.error.message, 'User already registered');
  assert.equal(taken.error.status, 422);
  const weak = await client.auth.signUp({ email: uniqueEmail(), password: '12345' });
  assert.equal(weak.error.code, 'weak_password');
  assert.equal(weak.error.status, 422);
});

test('getUser answers the signed-in user; refresh rotates and a used refresh token is refused', async () => {
  const { client, user, session } = await newUser();
  const me = await client.auth.getUser();
  assert.equal(me.error, null);
  assert.equal(me.data.user.id, user.id);

  const other = makeClient();
  const first = await other.auth.refreshSession({ refresh_token: session.refresh_token });
  assert.equal(first.error, null);
  assert.notEqual(first.data.session.refresh_token, session.refresh_token);
  assert.equal(first.data.user.id, user.id);

  const reuse = await makeClient().auth.refreshSession({ refresh_token: session.refresh_token });
  assert.equal(reuse.data.session, null);
  assert.match(reuse.error.code, /^refresh_token_(already_used|not_found)$/);

  const unknown = await makeClient().auth.refreshSession({ refresh_token: 'no-such-token' });
  assert.equal(unknown.error.code, 'refresh_token_not_found');
});

test('sign-out: local ends this session only, global ends every session', async () => {
  const { client, email } = await newUser();
  const second = makeClient();
  const signedIn = await second.auth.signInWithPassword({ email, password: PASSWORD });
  const third = makeClient();
  const signedInAgain = await third.auth.signInWithPassword({ email, password: PASSWORD });

  assert.equal((await client.auth.signOut({ scope: 'local' })).error, null);
  assert.equal((await client.auth.getSession()).data.session, null);
  // the other sessions live on
  assert.equal((await second.auth.getUser()).error, null);

  assert.equal((await second.auth.signOut({ scope: 'global' })).error, null);
  const refreshed = await makeClient().auth.refreshSession({ refresh_token: signedInAgain.data.session.refresh_token });
  assert.equal(refreshed.data.session, null, 'global sign-out ended the third session too');
  const stale = await makeClient().auth.refreshSession({ refresh_token: signedIn.data.session.refresh_token });
  assert.equal(stale.data.session, null);
});

test('with confirmation required, sign-up gives no session until the account is confirmed', async (t) => {
  const server = await startPrivateServer(['--require-confirmation']);
  t.after(() => server.stop());
  const client = makeClient(server.url, ANON_KEY);
  const email = uniqueEmail('confirm');
  const signUp = await client.auth.signUp({ email, password: PASSWORD });
  assert.equal(signUp.error, null);
  assert.equal(signUp.data.session, null);
  assert.equal(signUp.data.user.email, email);
  assert.equal(signUp.data.user.email_confirmed_at, null);

  const early = await client.auth.signInWithPassword({ email, password: PASSWORD });
  assert.equal(early.error.message, 'Email not confirmed');
  assert.equal(early.error.code, 'email_not_confirmed');

  const { stdout } = await server.confirm(` ${email.toUpperCase()}`);
  assert.match(stdout, /confirmed/);
  const later = await client.auth.signInWithPassword({ email, password: PASSWORD });
  assert.equal(later.error, null);
  assert.ok(later.data.session.access_token);
  assert.ok(later.data.user.email_confirmed_at);
});
