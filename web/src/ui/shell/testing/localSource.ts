// A real LocalDataSource on a real SQLite file, reached through the real stdio bridge program
// and the page's own DatabaseHandle: the shell's tests store as the desktop host does.
import { LocalDataSource } from "../../../data/localDataSource";
import { openTestDatabase } from "../../../data/testing/localStore";

export interface TestLocalSource {
  dataSource: LocalDataSource;
  stop(): Promise<void>;
}

export async function startLocalSource(): Promise<TestLocalSource> {
  const db = await openTestDatabase();
  try {
    const dataSource = new LocalDataSource({ openDatabase: async () => db.handle });
    await dataSource.init();
    return { dataSource, stop: () => db.dispose() };
  } catch (error) {
    await db.dispose();
    throw error;
  }
}
