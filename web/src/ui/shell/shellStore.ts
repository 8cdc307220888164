// The application shell as plain logic: the owner's records in memory, the data source, the
// loads, the notice, the dialogs' flags and the triggers. React only renders it (useShell).
// Thread affinity: the page's one event loop; nothing here blocks or locks.
import type { Category, Contact } from "../../data/records";
import { errorText, type DataSource } from "../../data/dataSource";
import { FALLBACK_WARNING_PREFIX, UNKNOWN_REASON } from "../../data/chooseDataSource";
import { createDataOperations } from "./dataOperations";
import { createSyncOperations } from "./syncOperations";
import { readDeviceIdentity } from "./deviceIdentity";
import { createStateCell } from "./stateCell";
import type { NoticeKind, SessionInfo, ShellDeps, ShellState, View } from "./shellTypes";

export const NOTICE_MS = 2600;
export const FOCUS_REFRESH_AFTER_MS = 15000;
export const CHANGE_REFRESH_DELAY_MS = 800;

/** A single pending timer: a new start cancels the one before. */
function singleTimer(timers: ShellDeps["timers"]) {
  let handle: unknown = null;
  return {
    start(ms: number, fn: () => void) {
      this.cancel();
      handle = timers.setTimeout(() => {
        handle = null;
        fn();
      }, ms);
    },
    cancel() {
      if (handle !== null) timers.clearTimeout(handle);
      handle = null;
    },
  };
}

export function createShell(deps: ShellDeps) {
  const { timers, log } = deps;
  const deviceId = readDeviceIdentity(deps.storage, deps.uuid);
  const cell = createStateCell<ShellState>({
    session: deps.session,
    view: "graph",
    contacts: [],
    categories: [],
    reminders: {},
    loading: true,
    selected: null,
    notice: null,
    refreshing: false,
    categoryManagerOpen: false,
    paletteOpen: false,
    newContactOpen: false,
    syncDialogOpen: false,
    signInOpen: false,
    dataSource: null,
    syncMode: "cloud",
    pendingCount: 0,
    encryption: { enabled: false, unlocked: false },
    encryptionBusy: false,
    lastRefreshAt: timers.now(),
  });

  const noticeTimer = singleTimer(timers);
  const changeTimer = singleTimer(timers);
  let noticeSeq = 0;
  let choosing: Promise<void> | null = null;
  let unsubscribeChanges: (() => void) | null = null;
  let running = false;

  const owner = () => cell.get().session?.id ?? deviceId;

  function notify(text: string, kind: NoticeKind = "ok") {
    cell.set({ notice: { text, kind, seq: ++noticeSeq } });
    noticeTimer.start(NOTICE_MS, () => cell.set({ notice: null }));
  }

  async function rereadPendingCount(ds: DataSource) {
    if (!ds.pendingCount) return;
    try {
      cell.set({ pendingCount: await ds.pendingCount(owner()) });
    } catch (error) {
      log.warn("[pendingCount]", error);
    }
  }

  function rereadEncryption(ds: DataSource) {
    if (ds.getE2EE) {
      const { enabled, unlocked } = ds.getE2EE();
      cell.set({ encryption: { enabled, unlocked } });
    }
  }

  /** Read whenever the data source arrives and whenever a full load starts or ends. */
  function rereadStatus(ds: DataSource) {
    if (ds.getSyncMode) cell.set({ syncMode: ds.getSyncMode() });
    void rereadPendingCount(ds);
    rereadEncryption(ds);
  }

  async function fullLoad() {
    const ds = cell.get().dataSource;
    if (!ds) return;
    const session = cell.get().session;
    const who = owner();
    cell.set({ loading: true });
    rereadStatus(ds);
    try {
      if (session && deps.isHost && ds.claimAccount) {
        try {
          await ds.claimAccount(deviceId, who);
        } catch (error) {
          log.warn("[claimAccount]", error);
        }
      }
      if (!session && ds.setSyncMode) {
        try {
          await ds.setSyncMode(who, "local");
        } catch (error) {
          log.warn("[setSyncMode]", error);
        }
      }
      const result = await ds.load(who);
      cell.set({
        contacts: result.contacts,
        categories: result.categories,
        reminders: result.reminders,
        loading: false,
      });
    } catch (error) {
      // Without this the loading state would stay on screen for good.
      log.error("[fullLoad]", error);
      cell.set({ loading: false });
      rereadStatus(ds);
      notify("加载失败：" + errorText(error), "err");
      return;
    }
    rereadStatus(ds);
    const syncError = ds.lastSyncError?.();
    if (syncError) notify("同步失败：" + syncError, "err");
  }

  /** A refresh that raises its failure, for the operations that report it themselves. */
  async function refreshOrRaise(silent: boolean) {
    const ds = cell.get().dataSource;
    if (!ds) return;
    cell.set({ refreshing: true });
    try {
      const result = await ds.load(owner());
      cell.set({
        contacts: result.contacts,
        categories: result.categories,
        reminders: result.reminders,
        lastRefreshAt: timers.now(),
        refreshing: false,
      });
    } catch (error) {
      cell.set({ refreshing: false });
      throw error;
    }
    if (!silent) notify("已刷新");
  }

  async function refresh(options: { silent?: boolean } = {}) {
    try {
      await refreshOrRaise(options.silent ?? false);
    } catch (error) {
      log.error("[refresh]", error);
      notify("加载失败：" + errorText(error), "err");
    }
  }

  /** Listens for the data source's change reports of the current owner. */
  function subscribeChanges() {
    unsubscribeChanges?.();
    unsubscribeChanges = null;
    changeTimer.cancel();
    const ds = cell.get().dataSource;
    if (!ds || !running) return;
    unsubscribeChanges = ds.subscribe(owner(), () => {
      changeTimer.start(CHANGE_REFRESH_DELAY_MS, () => void refresh({ silent: true }));
    });
  }

  async function chooseDataSource() {
    let choice;
    try {
      choice = await deps.chooseDataSource();
    } catch (error) {
      // The choice itself falls back to the cloud; this only happens if that failed too.
      log.error("[dataSource]", error);
      cell.set({ loading: false });
      notify("加载失败：" + errorText(error), "err");
      return;
    }
    const ds = choice.dataSource;
    cell.set({ dataSource: ds });
    // fullLoad reads the mode, pending count and encryption state as it starts.
    void fullLoad();
    if (deps.isHost && !ds.supportsLocalSync) {
      notify(FALLBACK_WARNING_PREFIX + (choice.startupFailure || UNKNOWN_REASON), "err");
    }
    subscribeChanges();
  }

  const data = createDataOperations({ cell, owner, notify, timers, uuid: deps.uuid, log });
  const sync = createSyncOperations({
    cell,
    owner,
    notify,
    log,
    refreshOrRaise,
    refresh,
    rereadPendingCount,
    rereadEncryption,
  });

  const shell = {
    deviceId,
    owner,
    getState: () => cell.get(),
    subscribe: cell.subscribe,
    notify,
    fullLoad,
    refresh,
    ...data,
    ...sync,

    /** Starts the triggers; the data source is chosen on the first start only. */
    start() {
      if (running) return;
      running = true;
      if (!choosing) choosing = chooseDataSource();
      else subscribeChanges();
    },

    /** Ends the triggers: the change subscription and the pending timers. */
    stop() {
      running = false;
      unsubscribeChanges?.();
      unsubscribeChanges = null;
      changeTimer.cancel();
      noticeTimer.cancel();
      if (cell.get().notice) cell.set({ notice: null });
    },

    /** Resolves once the data source is chosen (for callers that must wait for it). */
    whenStarted: () => choosing ?? Promise.resolve(),

    /** A new session report. The owner may change: then a full load and a new subscription. */
    setSession(session: SessionInfo | null) {
      const before = owner();
      cell.set((state) => ({ session, signInOpen: session ? false : state.signInOpen }));
      if (owner() !== before && cell.get().dataSource) {
        void fullLoad();
        subscribeChanges();
      }
    },

    /** Window focus: a silent refresh when the last one is old enough. */
    onFocus() {
      if (timers.now() - cell.get().lastRefreshAt > FOCUS_REFRESH_AFTER_MS) void refresh({ silent: true });
    },

    setView: (view: View) => cell.set({ view }),
    select: (contact: Contact | null) =>
      cell.set({ selected: contact ? { ...contact } : null }),
    setPaletteOpen: (open: boolean) => cell.set({ paletteOpen: open }),
    togglePalette: () => cell.set((s) => ({ paletteOpen: !s.paletteOpen })),
    setCategoryManagerOpen: (open: boolean) => cell.set({ categoryManagerOpen: open }),
    setNewContactOpen: (open: boolean) => cell.set({ newContactOpen: open }),
    setSignInOpen: (open: boolean) => cell.set({ signInOpen: open }),
    closeSyncDialog: () => cell.set({ syncDialogOpen: false }),
    /** The sync settings entry: the pending count is read again before the dialog opens. */
    async openSyncDialog() {
      const ds = cell.get().dataSource;
      if (ds) await rereadPendingCount(ds);
      cell.set({ syncDialogOpen: true });
    },
    signOut() {
      // Not awaited: the session report that follows changes what is shown.
      Promise.resolve()
        .then(() => deps.signOut())
        .catch((error) => log.error("[signOut]", error));
    },
  };
  return shell;
}

export type Shell = ReturnType<typeof createShell>;

/** Category id to colour, for the views that colour contacts. */
export function categoryColours(categories: Category[]): Record<string, string> {
  const map: Record<string, string> = {};
  for (const c of categories) map[c.id] = c.color;
  return map;
}

/** Category id to the number of contacts in it. */
export function categoryCounts(state: Pick<ShellState, "contacts">): Record<string, number> {
  const counts: Record<string, number> = {};
  for (const c of state.contacts) if (c.category_id) counts[c.category_id] = (counts[c.category_id] ?? 0) + 1;
  return counts;
}

export function accountEmail(state: Pick<ShellState, "session">): string {
  return state.session?.email ?? "";
}

export function avatarLetter(email: string): string {
  return email ? email.charAt(0).toUpperCase() : "U";
}
