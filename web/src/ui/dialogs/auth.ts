// What the sign-in screen asks of the backend, and the rule that turns each answer into the
// screen's error or info text. Plain logic: no React here.
import type { BackendClient } from "../../backend/client";

export type AuthMode = "signin" | "signup";

export interface AuthActions {
  /** Password sign-in; `error` is the backend's message, null on success. */
  signIn(email: string, password: string): Promise<{ error: string | null }>;
  /** Sign-up; `session` tells whether the account is usable at once (else confirmation awaits). */
  signUp(email: string, password: string): Promise<{ error: string | null; session: boolean }>;
}

/** The one fixed (untranslated) text of the screen. */
export const SIGNUP_CONFIRM_TEXT = "已发送确认邮件，请查收邮箱完成注册。";

/** The auth calls of the page's backend client. */
export function clientAuth(client: BackendClient): AuthActions {
  return {
    async signIn(email, password) {
      const { error } = await client.auth.signInWithPassword({ email, password });
      return { error: error ? error.message : null };
    },
    async signUp(email, password) {
      const { data, error } = await client.auth.signUp({ email, password });
      return { error: error ? error.message : null, session: Boolean(data?.session) };
    },
  };
}

export interface AuthOutcome {
  error: string;
  info: string;
}

function messageOf(reason: unknown): string {
  if (reason instanceof Error) return reason.message;
  return typeof reason === "string" ? reason : String(reason);
}

/**
 * Runs one submit: the email trimmed, the password as typed. In sign-in mode an error reads
 * `signInTitle` + " — " + the backend's message; in sign-up mode the message alone, and a
 * sign-up without a session yields the confirmation text. A thrown failure (network down)
 * counts as an error answer with its message, so the box never stays silent.
 */
export async function runAuth(
  mode: AuthMode,
  email: string,
  password: string,
  auth: AuthActions,
  signInTitle: string,
): Promise<AuthOutcome> {
  const address = email.trim();
  try {
    if (mode === "signin") {
      const { error } = await auth.signIn(address, password);
      return { error: error === null ? "" : `${signInTitle} — ${error}`, info: "" };
    }
    const { error, session } = await auth.signUp(address, password);
    if (error !== null) return { error, info: "" };
    return { error: "", info: session ? "" : SIGNUP_CONFIRM_TEXT };
  } catch (reason) {
    const message = messageOf(reason);
    return { error: mode === "signin" ? `${signInTitle} — ${message}` : message, info: "" };
  }
}
