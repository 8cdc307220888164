import { useSyncExternalStore } from "react";
import type { Shell } from "./shellStore";
import type { ShellState } from "./shellTypes";

/** The shell's state for a component; re-renders on every change of it. */
export function useShellState(shell: Shell): ShellState {
  return useSyncExternalStore(shell.subscribe, shell.getState, shell.getState);
}
