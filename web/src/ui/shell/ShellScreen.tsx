// The shell drawn in the frame: the sidebar, the main area, the dialogs and the notice. Holds no
// state: everything comes from the shell, and every control calls one of its operations.
import { useEffect } from "react";
import { Frame, MainArea, NoticePill, Sidebar, SignInOverlay } from "./frame";
import { NewContactDialog, SignInScreen } from "../dialogs";
import { ContactNameList } from "./ContactNameList";
import { handleShellKey } from "./keyboard";
import { accountEmail, avatarLetter, type Shell } from "./shellStore";
import type { SessionInfo } from "./shellTypes";
import { useShellState } from "./useShellState";
import "./shell.css";

/** Props: shell (one instance, kept by the page root), session (the latest session report). */
export function ShellScreen(props: { shell: Shell; session: SessionInfo | null }) {
  const { shell, session } = props;
  const state = useShellState(shell);

  useEffect(() => {
    shell.start();
    return () => shell.stop();
  }, [shell]);

  useEffect(() => {
    shell.setSession(session);
  }, [shell, session]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => handleShellKey(event, shell);
    const onFocus = () => shell.onFocus();
    window.addEventListener("keydown", onKey);
    window.addEventListener("focus", onFocus);
    return () => {
      window.removeEventListener("keydown", onKey);
      window.removeEventListener("focus", onFocus);
    };
  }, [shell]);

  const email = accountEmail(state);
  const sidebar = (
    <Sidebar
      view={state.view}
      onView={shell.setView}
      onNewContact={() => shell.setNewContactOpen(true)}
      onOpenPalette={() => shell.setPaletteOpen(true)}
      refreshing={state.refreshing}
      onRefresh={() => void shell.refresh()}
      onOpenCategories={() => shell.setCategoryManagerOpen(true)}
      canSync={Boolean(state.dataSource?.supportsLocalSync)}
      syncMode={state.syncMode}
      onOpenSync={() => void shell.openSyncDialog()}
      account={{ signedIn: state.session !== null, email, avatarLetter: avatarLetter(email) }}
      onSignIn={() => shell.setSignInOpen(true)}
      onSignOut={shell.signOut}
    />
  );

  return (
    <div
      className="km-shell-root"
      data-testid="shell"
      data-palette-open={String(state.paletteOpen)}
      data-category-manager-open={String(state.categoryManagerOpen)}
      data-selected-contact={state.selected?.id ?? ""}
      data-view={state.view}
    >
      <Frame sidebar={sidebar}>
        <MainArea
          loading={state.loading}
          empty={state.contacts.length === 0}
          view={state.view}
          refreshing={state.refreshing}
          onNewContact={() => shell.setNewContactOpen(true)}
          onRefresh={() => void shell.refresh()}
        >
          <ContactNameList contacts={state.contacts} onSelect={shell.select} />
        </MainArea>
        {state.newContactOpen && (
          <NewContactDialog
            onClose={() => shell.setNewContactOpen(false)}
            onCreate={(name, company, role, phone) => void shell.createContact(name, company, role, phone)}
          />
        )}
        {state.signInOpen && (
          <SignInOverlay>
            <SignInScreen onBack={() => shell.setSignInOpen(false)} />
          </SignInOverlay>
        )}
        <NoticePill notice={state.notice} />
      </Frame>
    </div>
  );
}
