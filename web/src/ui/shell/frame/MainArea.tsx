import type { ReactNode } from "react";
import { useI18n } from "../../i18n";
import { Spinner } from "../../theme";
import type { View } from "../shellTypes";

/** Fixed Chinese captions over the views that have one (the graph has none). */
export const VIEW_CAPTIONS: Readonly<Record<View, string | null>> = {
  graph: null,
  contacts: "人脉",
  insights: "数据洞察",
};

/** Props: none. The spinner and the localized loading line, centred. */
export function LoadingState() {
  const { t } = useI18n();
  return (
    <div className="km-loading" data-testid="loading-state">
      <Spinner />
      <div className="km-loading-text">{t("shell.loading")}</div>
    </div>
  );
}

/** Props: refreshing, onNewContact, onRefresh. Shown when loading is over and there are no contacts. */
export function EmptyState(props: { refreshing: boolean; onNewContact: () => void; onRefresh: () => void }) {
  const { t } = useI18n();
  return (
    <div className="km-empty app-bg animate-fadeUp" data-testid="empty-state">
      <div className="km-empty-badge gold-glow">✦</div>
      <div className="km-empty-title">{t("empty.title")}</div>
      <p className="km-empty-desc">{t("empty.desc")}</p>
      <div className="km-empty-actions">
        <button type="button" className="km-empty-new btn-primary" onClick={props.onNewContact}>
          {t("empty.new")}
        </button>
        <button
          type="button"
          className="km-empty-refresh"
          disabled={props.refreshing}
          onClick={props.onRefresh}
        >
          {props.refreshing ? t("shell.refreshing") : t("empty.refresh")}
        </button>
      </div>
    </div>
  );
}

/** Props: view. The caption over the current view, or nothing for the graph. */
export function ViewCaption(props: { view: View }) {
  const caption = VIEW_CAPTIONS[props.view];
  return caption ? <div className="km-caption">{caption}</div> : null;
}

export interface MainAreaProps {
  loading: boolean;
  /** No contacts (after loading): the empty state replaces the view. */
  empty: boolean;
  view: View;
  refreshing: boolean;
  onNewContact: () => void;
  onRefresh: () => void;
  /** The current view's element; shown when neither loading nor empty. */
  children?: ReactNode;
  /** The contact detail panel; present whenever not loading. */
  panel?: ReactNode;
}

/**
 * Exactly one of loading state, empty state or the current view, with the caption and the detail
 * panel over it. The list and insights views enter through a full-height wrapper keyed by view,
 * so switching views replays the entrance and drops the old view's state.
 */
export function MainArea(props: MainAreaProps) {
  let body: ReactNode;
  if (props.loading) {
    body = <LoadingState />;
  } else if (props.empty) {
    body = <EmptyState refreshing={props.refreshing} onNewContact={props.onNewContact} onRefresh={props.onRefresh} />;
  } else if (props.view === "graph") {
    body = props.children;
  } else {
    body = (
      <div key={props.view} className="km-view-wrap animate-fadeUp">
        {props.children}
      </div>
    );
  }
  return (
    <main className="km-main" data-view={props.view}>
      {body}
      {!props.loading && <ViewCaption view={props.view} />}
      {!props.loading && props.panel}
    </main>
  );
}
