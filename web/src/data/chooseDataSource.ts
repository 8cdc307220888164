// The choice of the data source, run once when the shell starts: the local store inside the
// desktop host, the cloud anywhere else or when the local store cannot start.
import { backendClient } from "../backend/client";
import { CloudDataSource } from "./cloudDataSource";
import { errorText, type DataSource } from "./dataSource";
import { isInsideHost, type HostMarkers } from "./hostDetect";

export const FALLBACK_WARNING_PREFIX = "⚠️ 本地模式未启用，已回退云端。原因：";
export const UNKNOWN_REASON = "未知";

export interface DataSourceChoice {
  dataSource: DataSource;
  /** Whether the page runs inside the desktop host. */
  insideHost: boolean;
  /** Message of the local data source's start-up failure; empty when there was none. */
  startupFailure: string;
  /**
   * The error notice the shell shows once the data source is in place: set only inside the host
   * when the chosen source is not the local one; null otherwise.
   */
  fallbackWarning: string | null;
}

export interface ChooseOptions {
  /** Where the host's markers are looked for; the page's global object by default. */
  scope?: HostMarkers;
  /** Creates and initialises the local data source; loads its code only when called. */
  startLocal?: () => Promise<DataSource>;
  /** Creates the cloud data source. */
  makeCloud?: () => DataSource;
}

async function startLocalDefault(): Promise<DataSource> {
  // Loaded on demand so that a page outside the host never fetches the local store's code.
  const { LocalDataSource } = await import("./localDataSource");
  const local = new LocalDataSource();
  await local.init();
  return local;
}

/** The warning the shell shows for a chosen data source, or null when there is none to show. */
export function fallbackWarningFor(dataSource: DataSource, insideHost: boolean, startupFailure: string): string | null {
  if (!insideHost || dataSource.supportsLocalSync) return null;
  return FALLBACK_WARNING_PREFIX + (startupFailure || UNKNOWN_REASON);
}

export async function chooseDataSource(options: ChooseOptions = {}): Promise<DataSourceChoice> {
  const insideHost = isInsideHost(options.scope);
  let startupFailure = "";
  let dataSource: DataSource | undefined;
  if (insideHost) {
    try {
      dataSource = await (options.startLocal ?? startLocalDefault)();
    } catch (e) {
      startupFailure = errorText(e);
      console.error("[dataSource] 本地模式初始化失败，回退到云端：", e);
    }
  }
  dataSource ??= (options.makeCloud ?? (() => new CloudDataSource(backendClient())))();
  return {
    dataSource,
    insideHost,
    startupFailure,
    fallbackWarning: fallbackWarningFor(dataSource, insideHost, startupFailure),
  };
}
