// Outside the desktop host, against the running stand-in server: the sign-in screen as the whole
// page, signing up, a wrong password, the empty state, creating a contact, signing out.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { freshEmail, openApp, startUi } from "./support/app.mjs";
import { screenshot } from "./support/browser.mjs";

let ui;
before(async () => {
  ui = await startUi();
});
after(async () => {
  await ui?.close();
});

async function signUp(page, email, password) {
  await page.getByRole("button", { name: "没有账号？注册" }).click();
  await page.getByPlaceholder("邮箱").fill(email);
  await page.getByPlaceholder("密码").fill(password);
  await page.getByRole("button", { name: "创建账号" }).click();
}

describe("outside the host", () => {
  it("shows only the sign-in screen, without a back action", async () => {
    const app = await openApp(ui);
    try {
      const { page } = app;
      const screen = page.getByTestId("signin-screen");
      await screen.waitFor();
      assert.equal(await page.getByTestId("shell").count(), 0);
      assert.equal(await page.getByText("← 先本地使用（不登录）").count(), 0);
      assert.equal(await page.getByRole("button", { name: "登录", exact: true }).isDisabled(), true);
      await screenshot(page, "signin-screen");
    } finally {
      await app.close();
    }
  });

  it("signs up into the empty state, creates a contact that survives a reload, and signs out", async () => {
    const app = await openApp(ui);
    try {
      const { page } = app;
      const email = freshEmail("e2e");
      await signUp(page, email, "correct horse battery");
      await page.getByTestId("empty-state").waitFor();
      assert.equal(await page.getByTestId("signin-screen").count(), 0);
      await page.getByText(email).waitFor();
      await page.getByText("已登录").waitFor();
      // The cloud data source offers no local sync, so there is no sync settings entry.
      assert.equal(await page.getByText("同步设置").count(), 0);

      await page.getByRole("button", { name: "＋ 新建联系人" }).click();
      await page.getByPlaceholder("必填").fill("  林晓  ");
      await page.getByPlaceholder("必填").press("Enter");
      await page.getByText("✓ 已创建「林晓」").waitFor();
      await page.getByTestId("contact-names").getByText("林晓").waitFor();
      assert.notEqual(await page.getByTestId("shell").getAttribute("data-selected-contact"), "");

      await page.reload();
      await page.getByTestId("contact-names").getByText("林晓").waitFor();

      await page.getByRole("button", { name: "退出登录" }).click();
      await page.getByTestId("signin-screen").waitFor();
      assert.equal(await page.getByTestId("shell").count(), 0);
    } finally {
      await app.close();
    }
  });

  it("shows the wrong-password message for an existing account", async () => {
    const app = await openApp(ui);
    try {
      const { page } = app;
      const email = freshEmail("pw");
      await signUp(page, email, "the right one");
      await page.getByTestId("shell").waitFor();
      await page.getByRole("button", { name: "退出登录" }).click();
      await page.getByTestId("signin-screen").waitFor();
      await page.getByPlaceholder("邮箱").fill(email);
      await page.getByPlaceholder("密码").fill("the wrong one");
      await page.getByRole("button", { name: "登录", exact: true }).click();
      const error = page.getByRole("alert");
      await error.waitFor();
      assert.match(await error.innerText(), /^登录 — .+/);
      assert.equal(await page.getByPlaceholder("邮箱").inputValue(), email);
    } finally {
      await app.close();
    }
  });
});
