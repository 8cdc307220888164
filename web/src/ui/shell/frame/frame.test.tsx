// The frame's conditional parts, drawn to markup on the server renderer (no DOM needed). The
// provider's start-up choice runs in an effect, which the server renderer skips: texts are zh.
import { renderToStaticMarkup } from "react-dom/server";
import type { ReactElement } from "react";
import { describe, expect, it } from "vitest";
import { I18nProvider } from "../../i18n";
import type { AccountInfo } from "./AccountBox";
import { MainArea } from "./MainArea";
import { noticeLine, NoticePill } from "./NoticePill";
import { Sidebar, type SidebarProps } from "./Sidebar";

const draw = (el: ReactElement) => renderToStaticMarkup(<I18nProvider storage={null}>{el}</I18nProvider>);

const LOCAL: AccountInfo = { signedIn: false, email: "", avatarLetter: "U" };
const noop = () => {};

function sidebar(over: Partial<SidebarProps>) {
  const props: SidebarProps = {
    view: "graph",
    onView: noop,
    onNewContact: noop,
    onOpenPalette: noop,
    refreshing: false,
    onRefresh: noop,
    onOpenCategories: noop,
    canSync: false,
    syncMode: "local",
    onOpenSync: noop,
    account: LOCAL,
    onSignIn: noop,
    onSignOut: noop,
    ...over,
  };
  return draw(<Sidebar {...props} />);
}

describe("sidebar", () => {
  it("shows the sync entry only with local sync support, with the mode's sign and name", () => {
    expect(sidebar({ canSync: false })).not.toContain("同步设置");
    const local = sidebar({ canSync: true, syncMode: "local" });
    expect(local).toContain("同步设置");
    expect(local).toMatch(/🔒.*同步设置.*仅本地（隐私）/s);
    expect(sidebar({ canSync: true, syncMode: "cloud" })).toMatch(/☁️.*同步设置.*云同步/s);
  });

  it("marks the current view only and disables refresh while refreshing", () => {
    const html = sidebar({ view: "contacts", refreshing: true });
    expect(html.match(/aria-current="page"/g)).toHaveLength(1);
    expect(html).toMatch(/aria-current="page" data-view="contacts"/);
    expect(html).toMatch(/<button[^>]*disabled[^>]*>.*?刷新中…/s);
    expect(html).toContain("animate-spin360");
    expect(sidebar({ refreshing: false })).not.toContain("刷新中…");
  });

  it("shows local mode with the sign-in button, or the account with sign-out", () => {
    const local = sidebar({ account: LOCAL });
    expect(local).toMatch(/>U<.*本地模式.*仅本地（隐私）.*登录 \/ 注册/s);
    expect(local).not.toContain("退出登录");
    const signedIn = sidebar({ account: { signedIn: true, email: "ada@example.com", avatarLetter: "A" } });
    expect(signedIn).toMatch(/>A<.*ada@example.com.*已登录.*退出登录/s);
    expect(signedIn).not.toContain("登录 / 注册");
  });
});

describe("main area", () => {
  const area = (over: Partial<Parameters<typeof MainArea>[0]>) =>
    draw(
      <MainArea loading={false} empty={false} view="graph" refreshing={false} onNewContact={noop} onRefresh={noop} panel={<i>panel</i>} {...over}>
        <b>the view</b>
      </MainArea>,
    );

  it.each([
    // [state, shows, hides]
    [{ loading: true, view: "contacts" }, ["正在点亮你的关系星图…"], ["人脉", "the view", "panel"]],
    [{ empty: true, view: "insights" }, ["还没有联系人", "数据洞察", "刷新看看", "panel"], ["the view"]],
    [{ empty: true, refreshing: true }, ["刷新中…"], ["刷新看看", "数据洞察"]],
    [{ view: "graph" }, ["the view", "panel"], ["km-caption", "还没有联系人"]],
    [{ view: "contacts" }, ["the view", "km-caption\">人脉"], ["还没有联系人"]],
  ] as const)("%j", (state, shows, hides) => {
    const html = area(state);
    for (const text of shows) expect(html).toContain(text);
    for (const text of hides) expect(html).not.toContain(text);
  });
});

describe("notice", () => {
  it("prefixes errors with a warning and everything else with a check", () => {
    expect(noticeLine({ kind: "err", text: "保存失败，已撤销" })).toBe("⚠ 保存失败，已撤销");
    expect(noticeLine({ kind: "ok", text: "已保存" })).toBe("✓ 已保存");
    expect(draw(<NoticePill notice={null} />)).toBe("");
    expect(draw(<NoticePill notice={{ kind: "err", text: "x", seq: 1 }} />)).toContain("km-notice-err");
  });
});
