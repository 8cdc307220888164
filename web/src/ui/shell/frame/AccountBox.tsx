import { LANGS, useI18n, type LangCode } from "../../i18n";

/** What the account box shows: local mode, or the signed-in account. */
export interface AccountInfo {
  signedIn: boolean;
  /** The account email; empty in local mode. */
  email: string;
  /** First character of the email in upper case, or "U" without one. */
  avatarLetter: string;
}

/**
 * Avatar, account lines, language choice and the sign-in / sign-out button.
 * Props: account, onSignIn (local mode), onSignOut (signed in).
 */
export function AccountBox(props: { account: AccountInfo; onSignIn: () => void; onSignOut: () => void }) {
  const { t, lang, setLang } = useI18n();
  const { account } = props;
  return (
    <div className="km-account">
      <div className="km-account-row">
        <div className="km-avatar">{account.avatarLetter}</div>
        <div className="km-account-lines">
          <div className="km-account-first" title={account.signedIn ? account.email : undefined}>
            {account.signedIn ? account.email : t("shell.localmode")}
          </div>
          <div className="km-account-second">
            {account.signedIn ? t("shell.signedin") : t("sync.mode.local")}
          </div>
        </div>
      </div>
      <div className="km-account-actions">
        <select
          className="km-lang"
          title={t("lang.label")}
          aria-label={t("lang.label")}
          value={lang}
          onChange={(e) => setLang(e.target.value as LangCode)}
        >
          {LANGS.map((l) => (
            <option key={l.id} value={l.id}>
              {l.label}
            </option>
          ))}
        </select>
        {account.signedIn ? (
          <button type="button" className="km-signout" onClick={props.onSignOut}>
            {t("shell.signout")}
          </button>
        ) : (
          <button type="button" className="km-signin btn-soft" onClick={props.onSignIn}>
            {t("shell.signin")}
          </button>
        )}
      </div>
    </div>
  );
}
