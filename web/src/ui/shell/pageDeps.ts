// The page's real pieces for a shell: the backend, the browser's storage and timers.
import type { Session } from "@supabase/supabase-js";
import { backendClient } from "../../backend/client";
import { chooseDataSource } from "../../data/chooseDataSource";
import { newId } from "../../data/records";
import type { KeyValueStorage, SessionInfo, ShellDeps } from "./shellTypes";

export function sessionInfo(session: Session | null): SessionInfo | null {
  return session ? { id: session.user.id, email: session.user.email ?? null } : null;
}

function pageStorage(): KeyValueStorage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    // Access itself can throw where storage is blocked: that page has none.
    return null;
  }
}

export function pageShellDeps(isHost: boolean, session: SessionInfo | null): ShellDeps {
  return {
    chooseDataSource: () => chooseDataSource(),
    isHost,
    session,
    storage: pageStorage(),
    timers: {
      setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
      clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
      now: () => Date.now(),
    },
    uuid: newId,
    signOut: () => backendClient().auth.signOut(),
    log: console,
  };
}
