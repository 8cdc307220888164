// Debian's Chromium through playwright-core: a fresh profile per context, the page at the
// window size of the desktop host, screenshots into $KINMAP_ARTIFACTS.
import { chromium } from "playwright-core";
import { mkdtempSync, mkdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

export const CHROMIUM = process.env.KINMAP_CHROMIUM || "/usr/bin/chromium";
export const VIEWPORT = { width: 1280, height: 820 };
export const DEFAULT_CLOUD_URL = "http://127.0.0.1:54321";

const ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

/**
 * A browser with a new user-data-dir. The interface is built to reach the stand-in server at its
 * default address; when the test run's server listens elsewhere, its requests are sent there.
 */
export async function openBrowser({ locale = "zh-CN" } = {}) {
  const profile = mkdtempSync(join(tmpdir(), "kinmap-e2e-profile-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: [...ARGS, `--lang=${locale}`],
    locale,
    viewport: VIEWPORT,
  });
  const cloud = process.env.KINMAP_CLOUD_URL || DEFAULT_CLOUD_URL;
  if (cloud !== DEFAULT_CLOUD_URL) {
    await context.route(`${DEFAULT_CLOUD_URL}/**`, (route) =>
      route.continue({ url: cloud + route.request().url().slice(DEFAULT_CLOUD_URL.length) }),
    );
  }
  return {
    context,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

/** Saves a screenshot for people to look at; not part of any assertion. */
export async function screenshot(page, name) {
  const dir = process.env.KINMAP_ARTIFACTS;
  if (!dir) return;
  mkdirSync(join(dir, "e2e"), { recursive: true });
  await page.screenshot({ path: join(dir, "e2e", `${name}.png`) });
}

/**
 * Makes pages of the context look like the desktop host's window: the host flag and a bridge
 * object whose invoke reaches `invoke` in this process (the real stdio bridge).
 */
export async function actAsHost(context, invoke) {
  await context.exposeBinding("__kinmapE2eInvoke", async (_source, cmd, args) => {
    try {
      return { ok: true, value: await invoke(cmd, args) };
    } catch (error) {
      return { ok: false, error: typeof error === "string" ? error : String(error?.message ?? error) };
    }
  });
  await context.addInitScript(() => {
    window.__KINMAP_IS_HOST__ = true;
    window.__KINMAP_HOST__ = {
      // Rejects with the command's error string, as the host's bridge does.
      invoke: (cmd, args) =>
        window.__kinmapE2eInvoke(cmd, args ?? {}).then((reply) => (reply.ok ? reply.value : Promise.reject(reply.error))),
    };
  });
}
