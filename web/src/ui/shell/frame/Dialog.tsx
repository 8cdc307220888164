import type { ReactNode } from "react";

/**
 * A dialog on layer 50: the dimmed backdrop over the whole window and a centred "glass-strong"
 * card entering with "animate-fadeUp".
 * Props: onClose (a mouse press on the backdrop outside the card), maxWidth of the card in px,
 * optional label for assistive technology, children (the card's content).
 */
export function Dialog(props: { onClose: () => void; maxWidth: number; label?: string; children?: ReactNode }) {
  return (
    <div
      className="km-dialog-backdrop"
      onMouseDown={(e) => {
        // Only a press on the backdrop itself closes; presses inside the card stay inside.
        if (e.target === e.currentTarget) props.onClose();
      }}
    >
      <div
        className="km-dialog-card glass-strong animate-fadeUp"
        role="dialog"
        aria-modal="true"
        aria-label={props.label}
        style={{ maxWidth: props.maxWidth }}
      >
        {props.children}
      </div>
    </div>
  );
}

/** Props: title, onClose. The card's header row: a bold title and the "✕" close button. */
export function DialogHeader(props: { title: string; onClose: () => void }) {
  return (
    <div className="km-dialog-header">
      <h2 className="km-dialog-title">{props.title}</h2>
      <button type="button" className="km-dialog-close" aria-label="关闭" onClick={props.onClose}>
        ✕
      </button>
    </div>
  );
}

/** Props: children (the sign-in screen with its back action). Layer 70, over everything. */
export function SignInOverlay(props: { children?: ReactNode }) {
  return <div className="km-signin-overlay">{props.children}</div>;
}
