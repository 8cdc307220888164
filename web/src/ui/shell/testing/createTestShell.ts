// The shell with a given data source and nothing global: its own clock, storage and log.
// Tests drive it as the page would and read its state directly.
import type { DataSource } from "../../../data/dataSource";
import { createShell, type Shell } from "../shellStore";
import type { KeyValueStorage, SessionInfo } from "../shellTypes";
import { ManualClock } from "./manualClock";
import { observeDataSource, type ObservedDataSource } from "./observedDataSource";

export class MemoryStorage implements KeyValueStorage {
  readonly items = new Map<string, string>();
  getItem(key: string) {
    return this.items.get(key) ?? null;
  }
  setItem(key: string, value: string) {
    this.items.set(key, value);
  }
}

export interface TestShellOptions {
  dataSource: DataSource;
  /** Inside the desktop host unless said otherwise. */
  isHost?: boolean;
  session?: SessionInfo | null;
  /** null: a page without local storage. */
  storage?: KeyValueStorage | null;
  /** The local start-up failure the choice reports. */
  startupFailure?: string;
  clock?: ManualClock;
}

export interface TestShell {
  shell: Shell;
  clock: ManualClock;
  storage: KeyValueStorage | null;
  source: ObservedDataSource;
  /** Console lines the shell wrote, "warn"/"error" first. */
  logged: unknown[][];
  signOuts: number;
  /** Waits until every data-source call the shell started has answered. */
  settled(): Promise<void>;
}

/** A started shell; await `settled()` before looking at the first full load's result. */
export function createTestShell(options: TestShellOptions): TestShell {
  const clock = options.clock ?? new ManualClock();
  const storage = options.storage === undefined ? new MemoryStorage() : options.storage;
  const source = observeDataSource(options.dataSource);
  const logged: unknown[][] = [];
  const harness: TestShell = {
    shell: undefined as unknown as Shell,
    clock,
    storage,
    source,
    logged,
    signOuts: 0,
    async settled() {
      await harness.shell.whenStarted();
      await source.settled();
    },
  };
  harness.shell = createShell({
    chooseDataSource: async () => ({
      dataSource: source.dataSource,
      insideHost: options.isHost ?? true,
      startupFailure: options.startupFailure ?? "",
      fallbackWarning: null,
    }),
    isHost: options.isHost ?? true,
    session: options.session ?? null,
    storage,
    timers: clock,
    // Real UUIDs: the local store keys rows by them.
    uuid: () => crypto.randomUUID(),
    signOut: () => {
      harness.signOuts++;
    },
    log: {
      warn: (...args) => logged.push(["warn", ...args]),
      error: (...args) => logged.push(["error", ...args]),
    },
  });
  harness.shell.start();
  return harness;
}
