// Shared pieces of the cloud server's node tests: the official client (resolved from the web
// project, never a second copy), fresh users, raw REST calls and private server instances.
import { createRequire } from 'node:module';
import { randomUUID } from 'node:crypto';
import { spawn, execFile } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';

const requireFromWeb = createRequire(new URL('../../../web/package.json', import.meta.url));
export const { createClient } = requireFromWeb('@supabase/supabase-js');

export const URL_BASE = process.env.KINMAP_CLOUD_URL;
export const ANON_KEY = process.env.KINMAP_CLOUD_ANON_KEY;
export const SERVER_BIN = process.env.KINMAP_CLOUD_BIN;
if (!URL_BASE || !ANON_KEY) throw new Error('KINMAP_CLOUD_URL and KINMAP_CLOUD_ANON_KEY must name a running server');

export const PASSWORD = 'correct horse 42';

// Node 20 has WebSocket only behind --experimental-websocket; the test script passes that flag.
export function makeClient(url = URL_BASE, key = ANON_KEY) {
  return createClient(url, key, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    realtime: { transport: globalThis.WebSocket },
  });
}

export function uniqueEmail(tag = 'user') {
  return `${tag}-${randomUUID()}@example.test`;
}

// A freshly signed-up, signed-in user: { client, user, session, email }.
export async function newUser(url = URL_BASE, key = ANON_KEY) {
  const client = makeClient(url, key);
  const email = uniqueEmail();
  const { data, error } = await client.auth.signUp({ email, password: PASSWORD });
  if (error) throw error;
  if (!data.session) throw new Error('sign-up gave no session');
  return { client, user: data.user, session: data.session, email };
}

export function contactRow(userId, fields = {}) {
  const now = new Date().toISOString();
  return {
    id: randomUUID(), user_id: userId, name: 'Ann', role: '', company: '', industry: null, city: null,
    phone: '', email: null, notes: null, resource_tags: null, met_at: null, birthday: null,
    preferences: null, strength: 50, last_contact_at: null, interaction_count: 0, category_id: null,
    is_demo: 0, created_at: now, updated_at: now, deleted_at: null, enc: null, ...fields,
  };
}

// A raw REST call, for the cases the client cannot express (bad tokens, odd query strings).
export async function rest(method, pathAndQuery, { token, body, headers = {}, apikey = ANON_KEY, url = URL_BASE } = {}) {
  const h = { apikey, 'content-type': 'application/json', ...headers };
  if (token !== undefined) h.authorization = `Bearer ${token}`;
  const response = await fetch(`${url}/rest/v1/${pathAndQuery}`, {
    method, headers: h, body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  let json = null;
  try { json = text ? JSON.parse(text) : null; } catch { json = text; }
  return { status: response.status, body: json, headers: response.headers };
}

export const TIMESTAMP = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/;

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function waitFor(predicate, timeoutMs = 3000, what = 'condition') {
  const start = Date.now();
  while (Date.now() - start < timeoutMs) {
    if (predicate()) return Date.now() - start;
    await sleep(20);
  }
  throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}`);
}

// A private server instance on a free port, for the cases that need their own settings.
export async function startPrivateServer(extraArgs = []) {
  if (!SERVER_BIN) throw new Error('KINMAP_CLOUD_BIN must name the kinmap-cloud program');
  const dir = mkdtempSync(join(tmpdir(), 'kinmap-cloud-test-'));
  const data = join(dir, 'cloud.db');
  const child = spawn(SERVER_BIN, ['--listen', '127.0.0.1', '--port', '0', '--data', data, ...extraArgs], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let out = '';
  child.stdout.on('data', (chunk) => { out += chunk; });
  await waitFor(() => /anon key: /.test(out) || child.exitCode !== null, 5000, 'the private server to start');
  const match = /listening on (http:\/\/\S+)/.exec(out);
  if (!match) throw new Error(`private server did not start: ${out}`);
  return {
    url: match[1], data, child,
    async confirm(email) {
      return promisify(execFile)(SERVER_BIN, ['--data', data, 'confirm', email]);
    },
    async stop() {
      const exited = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      await exited;
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
