// The shell operations of the sync settings dialog. Each uses the data source's optional
// operations only when it offers them.
import { errorText, type DataSource } from "../../data/dataSource";
import type { NoticeKind, ShellLogger, ShellState, SyncMode } from "./shellTypes";
import type { StateCell } from "./stateCell";

export type EncryptionAction = "enable" | "unlock" | "disable";

export interface SyncOperationContext {
  cell: StateCell<ShellState>;
  owner(): string;
  notify(text: string, kind?: NoticeKind): void;
  log: ShellLogger;
  refreshOrRaise(silent: boolean): Promise<void>;
  refresh(options?: { silent?: boolean }): Promise<void>;
  rereadPendingCount(ds: DataSource): Promise<void>;
  rereadEncryption(ds: DataSource): void;
}

export function createSyncOperations(ctx: SyncOperationContext) {
  const { cell } = ctx;

  return {
    async chooseSyncMode(mode: SyncMode) {
      const state = cell.get();
      const ds = state.dataSource;
      if (!ds?.setSyncMode) return;
      if (mode === "cloud" && !state.session) {
        cell.set({ signInOpen: true });
        return;
      }
      cell.set({ syncMode: mode });
      try {
        await ds.setSyncMode(ctx.owner(), mode);
      } catch (error) {
        // The shown mode keeps the new value until the next read.
        ctx.log.error("[chooseSyncMode]", error);
        return;
      }
      await ctx.refresh({ silent: true });
      await ctx.rereadPendingCount(ds);
      ctx.notify(mode === "local" ? "已切换：仅本地（数据不上传）" : "已切换：云同步");
    },

    async runSyncNow() {
      const ds = cell.get().dataSource;
      if (!ds?.syncNow) return;
      cell.set({ refreshing: true });
      try {
        await ds.syncNow(ctx.owner());
      } catch (error) {
        ctx.log.warn("[runSyncNow]", error);
      }
      await ctx.refresh({ silent: true });
      await ctx.rereadPendingCount(ds);
      ctx.notify("已同步");
    },

    async runEncryptionAction(action: EncryptionAction, passphrase = "") {
      const ds = cell.get().dataSource;
      if (!ds) return;
      const owner = ctx.owner();
      cell.set({ encryptionBusy: true });
      try {
        if (action === "enable") {
          if (ds.enableE2EE) await ds.enableE2EE(owner, passphrase);
          ctx.notify("已启用端到端加密，数据已加密上云");
        } else if (action === "unlock") {
          if (ds.unlockE2EE) await ds.unlockE2EE(owner, passphrase);
          ctx.notify("已解锁");
        } else {
          if (ds.disableE2EE) await ds.disableE2EE(owner);
          ctx.notify("已关闭加密");
        }
        ctx.rereadEncryption(ds);
        await ctx.rereadPendingCount(ds);
        await ctx.refreshOrRaise(true);
      } catch (error) {
        ctx.log.error("[runEncryptionAction]", error);
        ctx.notify(errorText(error), "err");
      } finally {
        cell.set({ encryptionBusy: false });
      }
    },
  };
}
