import type { ReactNode } from "react";
import { useI18n, type MessageKey } from "../../i18n";
import type { SyncMode, View } from "../shellTypes";
import { AccountBox, type AccountInfo } from "./AccountBox";
import { ContactsIcon, GearIcon, GraphIcon, InsightsIcon, PlusIcon, RefreshIcon, SearchIcon } from "./icons";

const NAV: readonly { view: View; label: MessageKey; icon: () => ReactNode }[] = [
  { view: "graph", label: "nav.graph", icon: GraphIcon },
  { view: "contacts", label: "nav.contacts", icon: ContactsIcon },
  { view: "insights", label: "nav.insights", icon: InsightsIcon },
];

export interface SidebarProps {
  view: View;
  onView: (view: View) => void;
  onNewContact: () => void;
  onOpenPalette: () => void;
  refreshing: boolean;
  onRefresh: () => void;
  onOpenCategories: () => void;
  /** The data source offers supportsLocalSync; without it the sync entry is absent. */
  canSync: boolean;
  /** The sync mode shown, for the sync entry's sign and label. */
  syncMode: SyncMode;
  onOpenSync: () => void;
  account: AccountInfo;
  onSignIn: () => void;
  onSignOut: () => void;
}

/** Brand, navigation, new-contact button, tools and account box. Holds no state of its own. */
export function Sidebar(props: SidebarProps) {
  const { t } = useI18n();
  return (
    <aside className="km-sidebar glass">
      <div className="km-brand">
        <div className="km-brand-badge gold-glow">K</div>
        <div>
          <div className="km-brand-name">Kinmap</div>
          <div className="km-brand-tagline">{t("brand.tagline")}</div>
        </div>
      </div>

      <nav className="km-nav">
        {NAV.map(({ view, label, icon: Icon }) => {
          const current = view === props.view;
          return (
            <button
              key={view}
              type="button"
              className="km-nav-item"
              aria-current={current ? "page" : undefined}
              data-view={view}
              onClick={() => props.onView(view)}
            >
              {current && <span className="km-nav-bar" />}
              <Icon />
              <span>{t(label)}</span>
            </button>
          );
        })}
      </nav>

      <div className="km-newcontact-wrap">
        <button type="button" className="km-newcontact btn-primary" onClick={props.onNewContact}>
          <PlusIcon />
          <span>{t("shell.newcontact")}</span>
        </button>
      </div>

      <div className="km-tools">
        <button type="button" className="km-tool km-tool-search" onClick={props.onOpenPalette}>
          <SearchIcon />
          <span className="km-tool-grow">{t("shell.search")}</span>
          <kbd className="km-keycap">⌘K</kbd>
        </button>
        <button
          type="button"
          className="km-tool km-tool-refresh"
          disabled={props.refreshing}
          onClick={props.onRefresh}
        >
          <RefreshIcon spinning={props.refreshing} />
          <span className="km-tool-grow">{props.refreshing ? t("shell.refreshing") : t("shell.refresh")}</span>
        </button>
        <button type="button" className="km-tool km-tool-cats" onClick={props.onOpenCategories}>
          <GearIcon />
          <span className="km-tool-grow">{t("shell.managecats")}</span>
        </button>
        {props.canSync && (
          <button type="button" className="km-tool km-tool-sync" onClick={props.onOpenSync}>
            <span className="km-tool-sign">{props.syncMode === "local" ? "🔒" : "☁️"}</span>
            <span className="km-tool-grow">{t("shell.syncsettings")}</span>
            <span className="km-tool-mode">
              {props.syncMode === "local" ? t("sync.mode.local") : t("sync.mode.cloud")}
            </span>
          </button>
        )}
      </div>

      <AccountBox account={props.account} onSignIn={props.onSignIn} onSignOut={props.onSignOut} />
    </aside>
  );
}
