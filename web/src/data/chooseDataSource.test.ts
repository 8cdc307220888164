// The data-source choice, inside a simulated host whose bridge is the real stdio bridge program.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, describe, expect, it, vi } from "vitest";
import { chooseDataSource, fallbackWarningFor, FALLBACK_WARNING_PREFIX } from "./chooseDataSource";
import { CloudDataSource } from "./cloudDataSource";
import type { DataSource } from "./dataSource";
import { isInsideHost } from "./hostDetect";
import { startStdioBridge, type StdioBridge } from "./testing/stdioBridge";
import { testClient } from "./testing/cloudUsers";
import { backendSettings } from "../backend/settings";

// Counts evaluations of the local store's module: the choice must load it only inside the host.
const localModule = vi.hoisted(() => ({ loads: 0 }));
vi.mock("./localDataSource", async (importOriginal) => {
  localModule.loads++;
  return await importOriginal();
});

type HostScope = { __KINMAP_HOST__?: unknown; __KINMAP_IS_HOST__?: unknown };
const scope = globalThis as HostScope;
// Node has no global WebSocket, so the page's own client cannot be made here; this one uses ws.
const makeCloud = () => new CloudDataSource(testClient(backendSettings()));

describe("chooseDataSource", () => {
  let bridge: StdioBridge | undefined;
  const folders: string[] = [];

  afterEach(async () => {
    delete scope.__KINMAP_HOST__;
    delete scope.__KINMAP_IS_HOST__;
    await bridge?.stop();
    bridge = undefined;
    for (const f of folders.splice(0)) rmSync(f, { recursive: true, force: true });
    vi.restoreAllMocks();
  });

  // Runs first: the module counter cannot be reset once the local code is loaded.
  it("outside the host loads no local code, picks the cloud and sets no warning", async () => {
    const choice = await chooseDataSource({ makeCloud });
    expect(localModule.loads).toBe(0);
    expect(choice.dataSource).toBeInstanceOf(CloudDataSource);
    expect(choice).toMatchObject({ insideHost: false, startupFailure: "", fallbackWarning: null });
  });

  it.each([
    [{ __KINMAP_IS_HOST__: true }, true],
    [{ __KINMAP_HOST__: { invoke() {} } }, true],
    [{ KinmapHost: {} }, true],
    [{ __KINMAP_IS_HOST__: "true" }, false],
    [{ __KINMAP_IS_HOST__: false, __KINMAP_HOST__: null }, false],
    [{}, false],
  ])("host test of %j is %s", (markers, inside) => {
    expect(isInsideHost(markers)).toBe(inside);
  });

  it("inside a host whose database cannot be opened, falls back to the cloud and keeps the failure text", async () => {
    // A configuration "folder" that is a file: the bridge cannot create its data directory.
    const dir = mkdtempSync(join(tmpdir(), "kinmap-choice-"));
    folders.push(dir);
    const notAFolder = join(dir, "config");
    writeFileSync(notAFolder, "");
    bridge = startStdioBridge({ configHome: notAFolder });
    const loadError = await bridge.invoke("plugin:sql|load", { db: "sqlite:kinmap.db" }).then(
      () => "",
      (e: unknown) => String(e),
    );
    expect(loadError).not.toBe("");
    scope.__KINMAP_HOST__ = { invoke: bridge.invoke };
    scope.__KINMAP_IS_HOST__ = true;
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});

    const choice = await chooseDataSource({ makeCloud });
    expect(localModule.loads).toBe(1);
    expect(choice.dataSource).toBeInstanceOf(CloudDataSource);
    expect(choice.insideHost).toBe(true);
    expect(choice.startupFailure).toBe(loadError);
    expect(choice.fallbackWarning).toBe(FALLBACK_WARNING_PREFIX + loadError);
    expect(logged).toHaveBeenCalledWith("[dataSource] 本地模式初始化失败，回退到云端：", loadError);
  });

  it("inside a host with a working bridge picks the local store, ready, with no warning", async () => {
    bridge = startStdioBridge();
    scope.__KINMAP_HOST__ = { invoke: bridge.invoke };
    const choice = await chooseDataSource({ makeCloud });
    expect(choice.dataSource.supportsLocalSync).toBe(true);
    expect(choice).toMatchObject({ insideHost: true, startupFailure: "", fallbackWarning: null });
    expect(await choice.dataSource.pendingCount!("dev-x")).toBe(0);
  });

  it.each([
    [false, {}, "", null],
    [true, { supportsLocalSync: true }, "", null],
    [true, {}, "", `${FALLBACK_WARNING_PREFIX}未知`],
    [true, {}, "boom", `${FALLBACK_WARNING_PREFIX}boom`],
  ])("fallback warning inside host %s for %j with failure %j is %j", (inside, source, failure, warning) => {
    expect(fallbackWarningFor(source as DataSource, inside, failure)).toBe(warning);
  });
});
