// The frame in a real browser, as inside the host (no server needed): the language choice, the
// notice, and the palette's keys.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { openApp, startUi } from "./support/app.mjs";
import { screenshot } from "./support/browser.mjs";

let ui;
before(async () => {
  ui = await startUi();
});
after(async () => {
  await ui?.close();
});

async function withHostPage(run) {
  const app = await openApp(ui, { host: true });
  try {
    await app.page.getByTestId("empty-state").waitFor();
    await run(app.page);
  } finally {
    await app.close();
  }
}

describe("frame", () => {
  it("the language choice redraws the frame and survives a reload", () =>
    withHostPage(async (page) => {
      const sidebar = page.locator("aside");
      await sidebar.getByText("新建联系人").waitFor();
      await page.getByLabel("语言").selectOption("en");
      await sidebar.getByText("New contact").waitFor();
      await page.getByText("No contacts yet").waitFor();
      assert.equal(await page.getByLabel("Language").inputValue(), "en");
      assert.equal(await page.evaluate(() => localStorage.getItem("kinmap_lang")), "en");

      await page.reload();
      await page.getByText("No contacts yet").waitFor();
      await sidebar.getByText("Local mode").waitFor();
      // The document's own language stays Chinese whatever the frame shows.
      assert.equal(await page.evaluate(() => document.documentElement.lang), "zh-CN");
    }));

  it("a new notice replaces the one on screen", () =>
    withHostPage(async (page) => {
      await page.getByRole("button", { name: "刷新看看" }).click();
      await page.getByText("✓ 已刷新").waitFor();
      await page.getByRole("button", { name: "＋ 新建联系人" }).click();
      await page.getByPlaceholder("必填").fill("许安");
      await page.getByPlaceholder("必填").press("Enter");
      await page.getByText("✓ 已创建「许安」").waitFor();
      assert.equal(await page.getByText("✓ 已刷新").count(), 0);
      assert.equal(await page.locator(".km-notice").count(), 1);
    }));

  it("Cmd+K and Ctrl+Shift+K toggle the palette flag", () =>
    withHostPage(async (page) => {
      const shell = page.getByTestId("shell");
      const flag = () => shell.getAttribute("data-palette-open");
      assert.equal(await flag(), "false");
      for (const [key, expected] of [
        ["Meta+k", "true"],
        ["Meta+k", "false"],
        ["Control+Shift+K", "true"],
        ["Control+Shift+K", "false"],
        ["Control+k", "true"],
      ]) {
        await page.keyboard.press(key);
        assert.equal(await flag(), expected, `after ${key}`);
      }
      await screenshot(page, "sidebar");
    }));
  it("Escape closes the new-contact dialog alone, then clears the selection", () =>
    withHostPage(async (page) => {
      const shell = page.getByTestId("shell");
      await page.getByRole("button", { name: "＋ 新建联系人" }).click();
      await page.getByPlaceholder("必填").fill("温言");
      await page.getByPlaceholder("必填").press("Enter");
      await page.getByText("✓ 已创建「温言」").waitFor();
      const selected = await shell.getAttribute("data-selected-contact");
      assert.notEqual(selected, "");

      await page.locator("aside").getByRole("button", { name: "新建联系人" }).click();
      const dialog = page.getByTestId("new-contact-dialog");
      await dialog.waitFor();
      // The name field has the focus, so the key goes to the dialog first.
      await page.keyboard.press("Escape");
      await dialog.waitFor({ state: "detached" });
      assert.equal(await shell.getAttribute("data-selected-contact"), selected);
      await page.keyboard.press("Escape");
      assert.equal(await shell.getAttribute("data-selected-contact"), "");
    }));
});
