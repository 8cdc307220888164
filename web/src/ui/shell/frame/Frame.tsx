import type { ReactNode } from "react";

/**
 * The whole window: "app-bg", the sidebar on the left and the main area filling the rest; no
 * scrolling of its own. Props: sidebar, children (the main area, then any layers above it).
 */
export function Frame(props: { sidebar: ReactNode; children?: ReactNode }) {
  return (
    <div className="km-frame app-bg">
      {props.sidebar}
      {props.children}
    </div>
  );
}
