// As inside the desktop host: the page gets the host flag and a bridge object wired to the real
// stdio bridge program, so its records land in a real kinmap.db.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { freshEmail, openApp, startUi } from "./support/app.mjs";
import { screenshot } from "./support/browser.mjs";
import { queryFile } from "./support/sqliteFile.mjs";

let ui;
before(async () => {
  ui = await startUi();
});
after(async () => {
  await ui?.close();
});

const UUID = "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}";

async function createContact(page, name) {
  await page.getByRole("button", { name: "新建联系人", exact: true }).click();
  await page.getByTestId("new-contact-dialog").waitFor();
  await page.getByPlaceholder("必填").fill(name);
  await page.getByRole("button", { name: "创建", exact: true }).click();
  await page.getByText(`✓ 已创建「${name}」`).waitFor();
}

describe("inside the host", () => {
  it("first start: a dev- identity, local mode, the empty state; a created contact is in the file", async () => {
    const app = await openApp(ui, { host: true });
    try {
      const { page, bridge } = app;
      await page.getByTestId("empty-state").waitFor();
      const deviceId = await page.evaluate(() => localStorage.getItem("kinmap_device_id"));
      assert.match(deviceId, new RegExp(`^dev-${UUID}$`));
      assert.deepEqual(queryFile(bridge.databaseFile, "SELECT value FROM sync_meta WHERE key = 'sync_mode'"), [
        { value: "local" },
      ]);
      await page.getByText("本地模式").waitFor();
      await page.getByText("同步设置").waitFor();
      await screenshot(page, "host-empty-state");

      await page.getByRole("button", { name: "新建联系人", exact: true }).click();
      await page.getByPlaceholder("必填").fill("周宁");
      await page.getByPlaceholder("选填").first().fill("星河科技");
      await screenshot(page, "new-contact-dialog");
      await page.getByRole("button", { name: "创建", exact: true }).click();
      await page.getByText("✓ 已创建「周宁」").waitFor();
      assert.equal(await page.getByTestId("new-contact-dialog").count(), 0);
      assert.deepEqual(
        queryFile(bridge.databaseFile, "SELECT name, company, user_id, strength, deleted_at FROM contacts"),
        [{ name: "周宁", company: "星河科技", user_id: deviceId, strength: 50, deleted_at: null }],
      );
      await page.getByRole("button", { name: "人脉" }).click();
      await page.getByText("人脉", { exact: true }).last().waitFor();
      await screenshot(page, "host-contacts-view");
    } finally {
      await app.close();
    }
  });

  it("the sign-in overlay opens from the account box and closes by its back action", async () => {
    const app = await openApp(ui, { host: true });
    try {
      const { page } = app;
      await page.getByTestId("empty-state").waitFor();
      await page.getByRole("button", { name: "登录 / 注册" }).click();
      await page.getByTestId("signin-screen").waitFor();
      await screenshot(page, "host-signin-overlay");
      await page.getByRole("button", { name: "← 先本地使用（不登录）" }).click();
      await page.getByTestId("signin-screen").waitFor({ state: "detached" });
      await page.getByTestId("empty-state").waitFor();
    } finally {
      await app.close();
    }
  });

  it("signing in through the overlay hands the device's contacts to the account; signing out returns to local mode", async () => {
    const app = await openApp(ui, { host: true });
    try {
      const { page, bridge } = app;
      await page.getByTestId("empty-state").waitFor();
      await createContact(page, "陈一");
      const email = freshEmail("host");
      await page.getByRole("button", { name: "登录 / 注册" }).click();
      await page.getByRole("button", { name: "没有账号？注册" }).click();
      await page.getByPlaceholder("邮箱").fill(email);
      await page.getByPlaceholder("密码").fill("a long enough password");
      await page.getByRole("button", { name: "创建账号" }).click();
      await page.getByTestId("signin-screen").waitFor({ state: "detached" });
      await page.getByText(email).waitFor();
      await page.getByTestId("contact-names").getByText("陈一").waitFor();
      const userId = await page.evaluate(async () => {
        for (let i = 0; i < localStorage.length; i++) {
          const key = localStorage.key(i);
          if (key?.endsWith("-auth-token")) return JSON.parse(localStorage.getItem(key)).user.id;
        }
        return null;
      });
      assert.match(userId, new RegExp(`^${UUID}$`));
      assert.deepEqual(queryFile(bridge.databaseFile, "SELECT name, user_id FROM contacts"), [
        { name: "陈一", user_id: userId },
      ]);
      // Signing in leaves local use's mode alone.
      assert.deepEqual(queryFile(bridge.databaseFile, "SELECT value FROM sync_meta WHERE key = 'sync_mode'"), [
        { value: "local" },
      ]);

      // Signing out inside the host keeps the shell: back to the device, whose records went over.
      await page.getByRole("button", { name: "退出登录" }).click();
      await page.getByText("本地模式").waitFor();
      await page.getByTestId("empty-state").waitFor();
      assert.equal(await page.getByTestId("signin-screen").count(), 0);
    } finally {
      await app.close();
    }
  });
});
