// The shell's window-wide keys, as a function of the key event and the shell, so that the
// rule can be tested without a browser.
import type { ShellState } from "./shellTypes";

export interface KeyEventLike {
  key: string;
  metaKey: boolean;
  ctrlKey: boolean;
  preventDefault(): void;
}

export interface KeyTarget {
  getState(): ShellState;
  togglePalette(): void;
  setCategoryManagerOpen(open: boolean): void;
  select(contact: null): void;
}

export function handleShellKey(event: KeyEventLike, shell: KeyTarget): void {
  if ((event.metaKey || event.ctrlKey) && (event.key === "k" || event.key === "K")) {
    event.preventDefault();
    shell.togglePalette();
    return;
  }
  if (event.key !== "Escape") return;
  const state = shell.getState();
  // With the palette open, Escape belongs to the palette.
  if (state.paletteOpen) return;
  if (state.categoryManagerOpen) shell.setCategoryManagerOpen(false);
  else if (state.selected) shell.select(null);
}
