// Node test helper: fresh users on the running stand-in server, each with its own client
// (memory session, the ws package for change notifications). The server's database is shared
// with other suites, so every user gets a unique address.
import WebSocket from "ws";
import type { WebSocketLikeConstructor } from "@supabase/supabase-js";
import { createBackendClient, memoryStorage, type BackendClient } from "../../backend/client";
import { DEFAULT_ANON_KEY, type BackendSettings } from "../../backend/settings";
import { newId } from "../records";

/** The server of the test run, or null when none is running (tests then skip). */
export function cloudSettingsFromEnv(): BackendSettings | null {
  const url = process.env.KINMAP_CLOUD_URL;
  if (!url) return null;
  return { url, anonKey: process.env.KINMAP_CLOUD_ANON_KEY || DEFAULT_ANON_KEY };
}

export const NO_CLOUD_REASON = "KINMAP_CLOUD_URL is not set: no stand-in server to test against";

export interface TestUser {
  id: string;
  email: string;
  password: string;
  client: BackendClient;
}

export function testClient(settings: BackendSettings, fetchImpl?: typeof fetch): BackendClient {
  return createBackendClient({
    settings,
    storage: memoryStorage(),
    realtimeTransport: WebSocket as unknown as WebSocketLikeConstructor,
    fetch: fetchImpl,
  });
}

/** Signs up a new user; signs in too when the server answers without a session. */
export async function signUpUser(settings: BackendSettings, label: string): Promise<TestUser> {
  const email = `${label}-${newId()}@kinmap.test`;
  const password = `pw-${newId()}`;
  const client = testClient(settings);
  const up = await client.auth.signUp({ email, password });
  if (up.error) throw new Error(`sign up ${email}: ${up.error.message}`);
  let session = up.data.session;
  if (!session) {
    const inn = await client.auth.signInWithPassword({ email, password });
    if (inn.error) throw new Error(`sign in ${email}: ${inn.error.message}`);
    session = inn.data.session;
  }
  return { id: session!.user.id, email, password, client };
}

/** Another signed-in client of an existing user (a second device or tab). */
export async function signInAgain(
  settings: BackendSettings,
  user: Pick<TestUser, "email" | "password">,
  fetchImpl?: typeof fetch,
): Promise<BackendClient> {
  const client = testClient(settings, fetchImpl);
  const { error } = await client.auth.signInWithPassword({ email: user.email, password: user.password });
  if (error) throw new Error(`sign in ${user.email}: ${error.message}`);
  return client;
}

/** Waits until check() holds, polling; fails with what was awaited. */
export async function waitFor(what: string, check: () => boolean, timeoutMs = 10_000): Promise<void> {
  const end = Date.now() + timeoutMs;
  while (!check()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}
