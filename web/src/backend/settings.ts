// Where the backend lives: build settings (Vite environment variables) whose defaults point at
// the stand-in server on this machine.

export interface BackendSettings {
  /** Base URL of the backend, e.g. "http://127.0.0.1:54321". */
  url: string;
  /** The public anonymous key; not a secret, every page carries it. */
  anonKey: string;
}

export const DEFAULT_BACKEND_URL = "http://127.0.0.1:54321";
export const DEFAULT_ANON_KEY = "sb_publishable_kinmap_local_stand_in";

interface BackendEnv {
  VITE_KINMAP_CLOUD_URL?: string;
  VITE_KINMAP_CLOUD_ANON_KEY?: string;
}

/** The settings from the given environment (the build's by default); empty values fall back. */
export function backendSettings(env: BackendEnv = import.meta.env as BackendEnv): BackendSettings {
  return {
    url: env.VITE_KINMAP_CLOUD_URL?.trim() || DEFAULT_BACKEND_URL,
    anonKey: env.VITE_KINMAP_CLOUD_ANON_KEY?.trim() || DEFAULT_ANON_KEY,
  };
}
