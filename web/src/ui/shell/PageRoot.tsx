// The page root: waits for the backend's first session report, then shows the shell or the
// sign-in screen. Inside the desktop host one shell instance lives through every sign-in and
// sign-out; outside it a sign-out drops the shell and the next sign-in starts a new one.
import { useEffect, useRef, useState } from "react";
import { backendClient } from "../../backend/client";
import { SignInScreen } from "../dialogs";
import { StartupSpinnerPage } from "../theme";
import { pageShellDeps, sessionInfo } from "./pageDeps";
import { rootScreen } from "./rootScreen";
import { ShellScreen } from "./ShellScreen";
import { createShell, type Shell } from "./shellStore";
import type { SessionInfo } from "./shellTypes";

interface AuthState {
  ready: boolean;
  session: SessionInfo | null;
}

/** Props: isHost (the host test, made once by the page entry). */
export function PageRoot(props: { isHost: boolean }) {
  const { isHost } = props;
  const [auth, setAuth] = useState<AuthState>({ ready: false, session: null });

  useEffect(() => {
    const { data } = backendClient().auth.onAuthStateChange((_event, session) => {
      const next = sessionInfo(session);
      // A token refresh reports the same user again; keep the value so nothing reloads.
      setAuth((prev) =>
        prev.ready && prev.session?.id === next?.id && prev.session?.email === next?.email
          ? prev
          : { ready: true, session: next },
      );
    });
    return () => data.subscription.unsubscribe();
  }, []);

  const screen = rootScreen(auth.ready, auth.session, isHost);
  const shellRef = useRef<Shell | null>(null);
  if (screen !== "shell") shellRef.current = isHost ? shellRef.current : null;
  if (screen === "shell" && !shellRef.current) shellRef.current = createShell(pageShellDeps(isHost, auth.session));

  if (screen === "spinner") return <StartupSpinnerPage />;
  if (screen === "signin") return <SignInScreen />;
  return <ShellScreen shell={shellRef.current!} session={auth.session} />;
}
