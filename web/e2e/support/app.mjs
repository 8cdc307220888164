// One place that starts what a browser test needs: the built interface on a static server, a
// fresh Chromium profile, and for the host case the real stdio bridge behind the bridge object.
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { serveDirectory } from "./staticServer.mjs";
import { actAsHost, openBrowser } from "./browser.mjs";
import { startSqlBridge } from "./sqlBridge.mjs";

const HERE = dirname(fileURLToPath(import.meta.url));
/** The built interface; KINMAP_E2E_UI_DIR points elsewhere for a build kept outside out/. */
export const UI_DIR = process.env.KINMAP_E2E_UI_DIR || resolve(HERE, "../../../out");

export async function startUi() {
  return serveDirectory(UI_DIR);
}

/**
 * A page of the interface. host: act as the desktop host's window, with the real bridge.
 * Returns { page, context, bridge (host only), close() }; close() fails if the page threw.
 */
export async function openApp(ui, { host = false, locale } = {}) {
  const browser = await openBrowser({ locale });
  let bridge = null;
  try {
    if (host) {
      bridge = startSqlBridge();
      await actAsHost(browser.context, bridge.invoke);
    }
    const page = browser.context.pages()[0] ?? (await browser.context.newPage());
    // An uncaught exception in the page is a fault even when the screen looks right.
    const pageErrors = [];
    page.on("pageerror", (error) => pageErrors.push(error));
    await page.goto(ui.url + "/index.html");
    return {
      page,
      context: browser.context,
      bridge,
      async close() {
        await browser.close();
        await bridge?.stop();
        if (pageErrors.length > 0) {
          throw new Error(`uncaught errors in the page: ${pageErrors.map((e) => e.stack ?? e).join("\n")}`);
        }
      },
    };
  } catch (error) {
    await browser.close();
    await bridge?.stop();
    throw error;
  }
}

/** A unique address for an account on the shared stand-in server. */
export function freshEmail(label) {
  return `${label}-${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 8)}@kinmap.test`;
}

export const E2E_DIR = join(HERE, "..");
