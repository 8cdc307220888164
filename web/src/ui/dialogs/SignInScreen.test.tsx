// The screen's two placements, drawn to markup on the server renderer (no DOM needed).
import { renderToStaticMarkup } from "react-dom/server";
import type { ReactElement } from "react";
import { describe, expect, it } from "vitest";
import { I18nProvider } from "../i18n";
import { SignInScreen } from "./SignInScreen";

const noop = () => {};

describe("sign-in screen", () => {
  const auth = { signIn: async () => ({ error: null }), signUp: async () => ({ error: null, session: true }) };

  it("has a back action only when given one, and starts in sign-in mode with a disabled button", () => {
    const draw = (el: ReactElement) => renderToStaticMarkup(<I18nProvider storage={null}>{el}</I18nProvider>);
    const page = draw(<SignInScreen auth={auth} />);
    expect(page).not.toContain("← 先本地使用（不登录）");
    expect(page).toMatch(/<h1[^>]*>登录<\/h1>/);
    expect(page).toMatch(/<button[^>]*disabled[^>]*>登录<\/button>/);
    expect(page).toContain("没有账号？注册");
    expect(draw(<SignInScreen auth={auth} onBack={noop} />)).toContain("← 先本地使用（不登录）");
  });
});
