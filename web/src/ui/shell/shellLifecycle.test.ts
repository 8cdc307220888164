// Start-up, owner changes, loads and the timed triggers of the shell, on the harness's own clock.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { CloudDataSource } from "../../data/cloudDataSource";
import { testClient } from "../../data/testing/cloudUsers";
import { createTestShell, MemoryStorage, type TestShell } from "./testing/createTestShell";
import { startLocalSource, type TestLocalSource } from "./testing/localSource";
import { DEVICE_ID_KEY } from "./deviceIdentity";
import { CHANGE_REFRESH_DELAY_MS, FOCUS_REFRESH_AFTER_MS, NOTICE_MS } from "./shellStore";
import { rootScreen } from "./rootScreen";

const USER = { id: "5b7bd2a4-5b0e-4b80-a8f8-3c0e5f5d2a10", email: "mia@example.com" };

let local: TestLocalSource;
beforeEach(async () => {
  local = await startLocalSource();
});
afterEach(async () => {
  await local.stop();
});

async function started(options: Partial<Parameters<typeof createTestShell>[0]> = {}): Promise<TestShell> {
  const t = createTestShell({ dataSource: local.dataSource, ...options });
  await t.settled();
  return t;
}

describe("first start inside the host", () => {
  it("stores a device identity, forces local mode and ends on the empty state", async () => {
    const t = await started();
    const id = t.storage?.getItem(DEVICE_ID_KEY);
    expect(id).toMatch(/^dev-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(t.shell.owner()).toBe(id);
    expect(t.source.callsOf("setSyncMode")).toEqual([[id, "local"]]);
    expect(local.dataSource.getSyncMode()).toBe("local");
    const s = t.shell.getState();
    expect(s).toMatchObject({ loading: false, contacts: [], syncMode: "local", notice: null });
  });

  it("keeps the stored identity, and uses local-device without storage, storing nothing", async () => {
    const storage = new MemoryStorage();
    storage.setItem(DEVICE_ID_KEY, "dev-kept");
    expect((await started({ storage })).shell.owner()).toBe("dev-kept");
    const bare = await started({ storage: null });
    expect(bare.shell.owner()).toBe("local-device");
    expect(bare.source.callsOf("load")).toEqual([["local-device"]]);
  });
});

describe("owner change inside the host", () => {
  it("hands the device's records to the account on sign-in, and goes back to the device on sign-out", async () => {
    const t = await started();
    const device = t.shell.owner();
    await t.shell.createContact("Ann", "", "", "");
    const selected = t.shell.getState().selected;
    t.shell.setSignInOpen(true);

    t.shell.setSession(USER);
    expect(t.shell.getState()).toMatchObject({ loading: true, signInOpen: false });
    await t.settled();
    expect(t.source.callsOf("claimAccount")).toEqual([[device, USER.id]]);
    const signedIn = t.shell.getState();
    expect(signedIn.loading).toBe(false);
    expect(signedIn.contacts.map((c) => [c.name, c.user_id])).toEqual([["Ann", USER.id]]);
    // Signing in leaves the mode as local use set it; the selection and view are kept.
    expect(local.dataSource.getSyncMode()).toBe("local");
    expect(t.source.callsOf("setSyncMode")).toHaveLength(1);
    expect(signedIn.selected).toEqual(selected);

    t.shell.setSession(null);
    await t.settled();
    expect(t.source.callsOf("setSyncMode").at(-1)).toEqual([device, "local"]);
    expect(t.source.callsOf("load").at(-1)).toEqual([device]);
    expect(t.shell.getState().contacts).toEqual([]);
  });

  it("does not claim outside the host", async () => {
    await local.dataSource.setSyncMode(USER.id, "local");
    const t = await started({ isHost: false, session: USER });
    expect(t.source.callsOf("claimAccount")).toEqual([]);
    expect(t.source.callsOf("setSyncMode")).toEqual([]);
    expect(t.shell.owner()).toBe(USER.id);
  });

  it("subscribes once per owner, ending the old subscription and its pending refresh", async () => {
    const t = await started();
    expect(t.source.callsOf("subscribe").map((a) => a[0])).toEqual([t.shell.owner()]);
    t.source.emitChange();
    t.shell.setSession(USER);
    await t.settled();
    const loads = t.source.callsOf("load").length;
    t.clock.advance(CHANGE_REFRESH_DELAY_MS * 2);
    await t.settled();
    expect(t.source.callsOf("load").length).toBe(loads);
    expect(t.source.callsOf("subscribe").map((a) => a[0])).toEqual([t.storage?.getItem(DEVICE_ID_KEY), USER.id]);
  });
});

describe("loads that fail", () => {
  it("a failed full load ends the loading state with an error notice", async () => {
    const t = createTestShell({ dataSource: local.dataSource });
    t.source.failNext("load", "database is locked");
    await t.settled();
    expect(t.shell.getState()).toMatchObject({ loading: false, notice: { text: "加载失败：database is locked", kind: "err" } });
  });

  it("a failed refresh ends refreshing with an error notice and keeps the lists", async () => {
    const t = await started();
    await t.shell.createContact("Ann", "", "", "");
    t.source.failNext("load", "database is locked");
    await t.shell.refresh();
    expect(t.shell.getState()).toMatchObject({ refreshing: false, notice: { text: "加载失败：database is locked" } });
    expect(t.shell.getState().contacts.map((c) => c.name)).toEqual(["Ann"]);
  });
});

describe("a sync that fails inside the full load", () => {
  it("is reported as a sync error notice after the records are shown", async () => {
    // The local store whose sync runs fail as they would with the network down: its load
    // catches the failure and keeps it for lastSyncError.
    const offline = Object.create(local.dataSource, {
      sync: { value: async () => Promise.reject(new TypeError("fetch failed")) },
    }) as typeof local.dataSource;
    await offline.createContact(USER.id, { id: crypto.randomUUID(), name: "Ann" });
    const t = createTestShell({ dataSource: offline, session: USER });
    await t.settled();
    const s = t.shell.getState();
    expect(s.loading).toBe(false);
    expect(s.contacts.map((c) => c.name)).toEqual(["Ann"]);
    expect(s.notice).toMatchObject({ kind: "err", text: "同步失败：fetch failed" });
  });
});

describe("timers", () => {
  it("a notice stays 2600 ms; a second one replaces it and stays its own full time", async () => {
    const t = await started();
    t.shell.notify("first");
    t.clock.advance(2000);
    t.shell.notify("second", "err");
    expect(t.shell.getState().notice).toMatchObject({ text: "second", kind: "err" });
    t.clock.advance(NOTICE_MS - 1);
    expect(t.shell.getState().notice?.text).toBe("second");
    t.clock.advance(1);
    expect(t.shell.getState().notice).toBeNull();
  });

  it.each([
    { after: 10_000, refreshes: 0 },
    { after: FOCUS_REFRESH_AFTER_MS, refreshes: 0 },
    { after: 20_000, refreshes: 1 },
  ])("focus $after ms after the last refresh: $refreshes silent refresh(es)", async ({ after, refreshes }) => {
    const t = await started();
    const loads = t.source.callsOf("load").length;
    t.clock.advance(after);
    t.shell.onFocus();
    await t.settled();
    expect(t.source.callsOf("load").length - loads).toBe(refreshes);
    expect(t.shell.getState().notice).toBeNull();
  });

  it("three change reports 500 ms apart give one silent refresh, 800 ms after the third", async () => {
    const t = await started();
    const loads = t.source.callsOf("load").length;
    for (let i = 0; i < 3; i++) {
      t.source.emitChange();
      t.clock.advance(500);
    }
    await t.settled();
    expect(t.source.callsOf("load").length).toBe(loads);
    t.clock.advance(CHANGE_REFRESH_DELAY_MS - 500 - 1);
    await t.settled();
    expect(t.source.callsOf("load").length).toBe(loads);
    t.clock.advance(1);
    await t.settled();
    expect(t.source.callsOf("load").length).toBe(loads + 1);
    expect(t.shell.getState().notice).toBeNull();
    expect(t.shell.getState().lastRefreshAt).toBe(t.clock.now());
  });
});

describe("the data-source choice", () => {
  const cloud = () =>
    // Nothing listens on port 9: the cloud source's reads degrade to empty lists.
    new CloudDataSource(testClient({ url: "http://127.0.0.1:9", anonKey: "test" }));

  it.each([
    { isHost: true, startupFailure: "unable to open database file", notice: "⚠️ 本地模式未启用，已回退云端。原因：unable to open database file" },
    { isHost: true, startupFailure: "", notice: "⚠️ 本地模式未启用，已回退云端。原因：未知" },
    { isHost: false, startupFailure: "", notice: null },
  ])("cloud source, inside host $isHost, failure '$startupFailure'", async ({ isHost, startupFailure, notice }) => {
    const t = createTestShell({ dataSource: cloud(), isHost, startupFailure, session: USER });
    await t.shell.whenStarted();
    expect(t.shell.getState().notice?.text ?? null).toBe(notice);
    t.shell.stop();
  });
});

describe("sync settings operations", () => {
  it("choosing cloud sync while signed out opens the sign-in overlay and changes nothing", async () => {
    const t = await started();
    await t.shell.chooseSyncMode("cloud");
    expect(t.shell.getState()).toMatchObject({ signInOpen: true, syncMode: "local" });
    expect(t.source.callsOf("setSyncMode")).toHaveLength(1);
  });

  it("choosing local sync while signed in stores it, refreshes silently and says so", async () => {
    await local.dataSource.setSyncMode(USER.id, "local");
    const t = await started({ session: USER });
    await t.shell.chooseSyncMode("local");
    expect(t.source.callsOf("setSyncMode").at(-1)).toEqual([USER.id, "local"]);
    expect(t.shell.getState()).toMatchObject({ syncMode: "local", notice: { text: "已切换：仅本地（数据不上传）", kind: "ok" } });
  });

  it("sync now reports success even when the sync fails", async () => {
    const t = await started();
    t.source.failNext("syncNow", "network down");
    await t.shell.runSyncNow();
    expect(t.shell.getState()).toMatchObject({ refreshing: false, notice: { text: "已同步", kind: "ok" } });
  });

  it("a failing encryption action shows its message and ends busy", async () => {
    const t = await started();
    t.source.failNext("unlockE2EE", "口令不正确");
    await t.shell.runEncryptionAction("unlock", "wrong");
    expect(t.shell.getState()).toMatchObject({ encryptionBusy: false, notice: { text: "口令不正确", kind: "err" } });
  });
});

describe("page root", () => {
  it.each([
    { ready: false, session: USER, isHost: true, screen: "spinner" },
    { ready: true, session: USER, isHost: false, screen: "shell" },
    { ready: true, session: null, isHost: true, screen: "shell" },
    { ready: true, session: null, isHost: false, screen: "signin" },
  ] as const)("ready $ready, host $isHost, session $session.id → $screen", ({ ready, session, isHost, screen }) => {
    expect(rootScreen(ready, session, isHost)).toBe(screen);
  });
});
