import type { Notice } from "../shellTypes";

/** The notice's line: a warning sign for errors, a check mark otherwise. */
export function noticeLine(notice: Pick<Notice, "text" | "kind">): string {
  return (notice.kind === "err" ? "⚠ " : "✓ ") + notice.text;
}

/**
 * Props: notice (or null for none). The floating pill near the bottom edge; keyed by the notice's
 * sequence number so a replacement enters afresh even with the same text.
 */
export function NoticePill(props: { notice: Notice | null }) {
  const { notice } = props;
  if (!notice) return null;
  return (
    <div className="km-notice-layer">
      <div
        key={notice.seq}
        className={`km-notice glass-strong pill-floating animate-fadeUp${notice.kind === "err" ? " km-notice-err" : ""}`}
        role={notice.kind === "err" ? "alert" : "status"}
        data-kind={notice.kind}
      >
        {noticeLine(notice)}
      </div>
    </div>
  );
}
