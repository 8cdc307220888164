// The backend client: one per page, shared by every caller (the shell, the sign-in screen, the
// data sources and the sync engine), so there is one session and one change socket.
import {
  createClient,
  type SupabaseClient,
  type SupportedStorage,
  type WebSocketLikeConstructor,
} from "@supabase/supabase-js";
import { backendSettings, type BackendSettings } from "./settings";

export type BackendClient = SupabaseClient;

export interface BackendClientOptions {
  settings?: BackendSettings;
  /** Where the session is kept; the browser's localStorage when not given. */
  storage?: SupportedStorage;
  /** Storage key of the session, so two clients in one process keep separate sessions. */
  storageKey?: string;
  /** The WebSocket class for change notifications; Node has no global one. */
  realtimeTransport?: WebSocketLikeConstructor;
  /** The fetch used for every HTTP call; the global one when not given. */
  fetch?: typeof fetch;
}

/**
 * Makes a new client. The page uses backendClient(); this is for tests and tools that need a
 * client of their own (a second user, a Node process).
 */
export function createBackendClient(options: BackendClientOptions = {}): BackendClient {
  const settings = options.settings ?? backendSettings();
  return createClient(settings.url, settings.anonKey, {
    auth: {
      persistSession: true,
      autoRefreshToken: true,
      // A session arrives only by signing in, never through a link.
      detectSessionInUrl: false,
      ...(options.storage ? { storage: options.storage } : {}),
      ...(options.storageKey ? { storageKey: options.storageKey } : {}),
    },
    ...(options.realtimeTransport ? { realtime: { transport: options.realtimeTransport } } : {}),
    ...(options.fetch ? { global: { fetch: options.fetch } } : {}),
  });
}

let pageClient: BackendClient | undefined;

/**
 * The page's one client, made on first use with the build settings. Made lazily so that merely
 * importing this module (tests, the local data source) opens no session or socket.
 * Thread affinity: the page's event loop.
 */
export function backendClient(): BackendClient {
  pageClient ??= createBackendClient();
  return pageClient;
}

/** A session store in memory, for clients outside a browser. */
export function memoryStorage(): SupportedStorage {
  const items = new Map<string, string>();
  return {
    getItem: (key) => items.get(key) ?? null,
    setItem: (key, value) => {
      items.set(key, value);
    },
    removeItem: (key) => {
      items.delete(key);
    },
  };
}
