// Oversized, malformed and garbage input: a 4xx or a dropped frame, never a crash; the server
// keeps answering afterwards.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { connect } from 'node:net';
import { URL_BASE, ANON_KEY, newUser, rest, waitFor } from './helpers.mjs';

async function healthy() {
  const response = await fetch(`${URL_BASE}/auth/v1/health`, { headers: { apikey: ANON_KEY } });
  assert.equal(response.status, 200);
}

function rawHttp(text) {
  const { hostname, port } = new URL(URL_BASE);
  return new Promise((resolve, reject) => {
    const socket = connect(Number(port), hostname, () => socket.write(text));
    let answer = '';
    socket.on('data', (chunk) => { answer += chunk; });
    socket.on('end', () => resolve(answer));
    socket.on('error', reject);
    socket.setTimeout(5000, () => { socket.destroy(); resolve(answer); });
  });
}

test('an oversized body is refused with 413 and writes nothing', async () => {
  const { session, user } = await newUser();
  const big = JSON.stringify([{ id: 'big', user_id: user.id, notes: 'x'.repeat(9 * 1024 * 1024) }]);
  const response = await fetch(`${URL_BASE}/rest/v1/contacts`, {
    method: 'POST', body: big,
    headers: { apikey: ANON_KEY, authorization: `Bearer ${session.access_token}`, 'content-type': 'application/json' },
  }).catch((error) => ({ status: 'reset', error }));
  // The server answers 413 and closes; a client still sending may see the reset instead.
  assert.ok(response.status === 413 || response.status === 'reset', String(response.status));
  const after = await rest('GET', 'contacts?select=id', { token: session.access_token });
  assert.deepEqual(after.body, []);
  await healthy();
});

test('malformed HTTP and oversized headers get a 4xx answer', async () => {
  for (const [request, status] of [
    ['NOT HTTP AT ALL\r\n\r\n', /^HTTP\/1\.1 400/],
    [`GET /auth/v1/health HTTP/1.1\r\nHost: x\r\nX-Big: ${'a'.repeat(20000)}\r\n\r\n`, /^HTTP\/1\.1 431/],
  ]) {
    assert.match(await rawHttp(request), status);
  }
  await healthy();
});

test('garbage WebSocket frames are ignored and the socket keeps answering heartbeats', async () => {
  const ws = new WebSocket(`${URL_BASE.replace('http', 'ws')}/realtime/v1/websocket?apikey=${ANON_KEY}&vsn=2.0.0`);
  const received = [];
  ws.onmessage = (event) => received.push(JSON.parse(event.data));
  await new Promise((resolve, reject) => { ws.onopen = resolve; ws.onerror = reject; });
  for (const garbage of ['not json', '{"topic":', '[1,2,3]', '["1","1",5,"phx_join",{}]', JSON.stringify({ a: 1 }), '\u0000\u0001']) {
    ws.send(garbage);
  }
  ws.send(new Uint8Array([1, 2, 3]));
  ws.send(JSON.stringify([null, '42', 'phoenix', 'heartbeat', {}]));
  await waitFor(() => received.some((frame) => frame[1] === '42'), 2000, 'the heartbeat reply');
  assert.deepEqual(received.find((frame) => frame[1] === '42'), [null, '42', 'phoenix', 'phx_reply', { status: 'ok', response: {} }]);
  ws.close();
  await healthy();
});

test('a realtime connection without the right apikey is refused', async () => {
  const ws = new WebSocket(`${URL_BASE.replace('http', 'ws')}/realtime/v1/websocket?apikey=wrong&vsn=2.0.0`);
  const outcome = await new Promise((resolve) => {
    ws.onopen = () => resolve('open');
    ws.onerror = () => resolve('refused');
    ws.onclose = () => resolve('refused');
  });
  assert.equal(outcome, 'refused');
});
