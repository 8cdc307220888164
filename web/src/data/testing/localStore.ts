// Node test helper: a real SQLite file in a fresh temporary folder, reached through the real stdio
// bridge program, as the local store reaches it inside the host.
import DatabaseHandle from "../databaseHandle";
import { LOCAL_DATABASE } from "../localDataSource";
import { startStdioBridge, type StdioBridge } from "./stdioBridge";

export interface TestDatabase {
  bridge: StdioBridge;
  /** The handle on "sqlite:kinmap.db" in the bridge's temporary data directory. */
  handle: DatabaseHandle;
  /** Opens the same file once more, as a second start of the app would. */
  reopen(): Promise<DatabaseHandle>;
  dispose(): Promise<void>;
}

export async function openTestDatabase(): Promise<TestDatabase> {
  const bridge = startStdioBridge();
  const reopen = () => DatabaseHandle.load(LOCAL_DATABASE, { invoke: bridge.invoke });
  try {
    return { bridge, handle: await reopen(), reopen, dispose: () => bridge.stop() };
  } catch (e) {
    await bridge.stop();
    throw e;
  }
}
