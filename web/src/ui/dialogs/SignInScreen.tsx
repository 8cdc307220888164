import { useMemo, useState } from "react";
import { backendClient } from "../../backend/client";
import { useI18n } from "../i18n";
import { clientAuth, runAuth, type AuthActions, type AuthMode } from "./auth";
import "./signIn.css";

export interface SignInScreenProps {
  /** Given only over the shell: shows the back action, which calls it. */
  onBack?: () => void;
  /** The backend's auth calls; the page's backend client when not given. */
  auth?: AuthActions;
}

/**
 * Sign in or sign up with email and password. Without `onBack` it is the whole page (outside the
 * host, no way back); with it, it is the overlay's content. The shell closes the overlay once a
 * session exists; nothing here watches the session.
 */
export function SignInScreen(props: SignInScreenProps) {
  const { t } = useI18n();
  const auth = useMemo(() => props.auth ?? clientAuth(backendClient()), [props.auth]);
  const [mode, setMode] = useState<AuthMode>("signin");
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const [info, setInfo] = useState("");

  const submit = async () => {
    setError("");
    setInfo("");
    setBusy(true);
    const outcome = await runAuth(mode, email, password, auth, t("login.title"));
    setError(outcome.error);
    setInfo(outcome.info);
    setBusy(false);
  };

  const switchMode = () => {
    setMode((m) => (m === "signin" ? "signup" : "signin"));
    setError("");
    setInfo("");
  };

  const signUp = mode === "signup";
  const label = busy ? t(signUp ? "login.creating" : "login.going") : t(signUp ? "login.create" : "login.go");

  return (
    <div className="km-login app-bg" data-testid="signin-screen" data-mode={mode}>
      <div className="km-login-card glass-strong animate-fadeUp">
        <div className="km-login-brand">
          <div className="km-login-badge gold-glow">K</div>
          <div>
            <div className="km-login-name">Kinmap</div>
            <div className="km-login-tagline">{t("brand.tagline")}</div>
          </div>
        </div>
        <h1 className="km-login-heading">{t(signUp ? "login.signup" : "login.title")}</h1>
        {error && (
          <div className="km-login-box km-login-error" role="alert">
            {error}
          </div>
        )}
        {info && (
          <div className="km-login-box km-login-info" role="status">
            {info}
          </div>
        )}
        <input
          className="km-login-field km-login-email"
          type="email"
          name="email"
          autoComplete="email"
          placeholder={t("login.email")}
          value={email}
          onChange={(e) => setEmail(e.target.value)}
        />
        <input
          className="km-login-field km-login-password"
          type="password"
          name="password"
          autoComplete={signUp ? "new-password" : "current-password"}
          placeholder={t("login.password")}
          value={password}
          onChange={(e) => setPassword(e.target.value)}
          onKeyDown={(e) => {
            // Enter submits even when the button is disabled, as the button's rule is only visual.
            if (e.key === "Enter" && !e.nativeEvent.isComposing) {
              e.preventDefault();
              void submit();
            }
          }}
        />
        <button
          type="button"
          className="km-login-submit btn-primary"
          disabled={busy || email === "" || password === ""}
          onClick={() => void submit()}
        >
          {label}
        </button>
        <button type="button" className="km-login-switch" onClick={switchMode}>
          {t(signUp ? "login.toLogin" : "login.toSignup")}
        </button>
        {props.onBack && (
          <button type="button" className="km-login-back" onClick={props.onBack}>
            {t("login.backLocal")}
          </button>
        )}
      </div>
    </div>
  );
}
