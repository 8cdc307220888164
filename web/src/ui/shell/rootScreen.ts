// What the page root shows, from the session report and the host test.
import type { SessionInfo } from "./shellTypes";

export type RootScreen = "spinner" | "shell" | "signin";

export function rootScreen(ready: boolean, session: SessionInfo | null, isHost: boolean): RootScreen {
  if (!ready) return "spinner";
  if (session || isHost) return "shell";
  return "signin";
}
