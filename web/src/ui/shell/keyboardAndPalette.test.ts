// The window-wide keys and the palette's commands, driven through a started shell.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { createTestShell, type TestShell } from "./testing/createTestShell";
import { startLocalSource, type TestLocalSource } from "./testing/localSource";
import { handleShellKey } from "./keyboard";
import { paletteCommands } from "./paletteCommands";

let local: TestLocalSource;
let t: TestShell;
beforeEach(async () => {
  local = await startLocalSource();
  t = createTestShell({ dataSource: local.dataSource });
  await t.settled();
});
afterEach(async () => {
  t.shell.stop();
  await local.stop();
});

function press(key: string, mods: { meta?: boolean; ctrl?: boolean } = {}) {
  let prevented = false;
  handleShellKey({ key, metaKey: !!mods.meta, ctrlKey: !!mods.ctrl, preventDefault: () => (prevented = true) }, t.shell);
  return prevented;
}

describe("keys", () => {
  it.each([
    { key: "k", mods: { meta: true } },
    { key: "K", mods: { meta: true } },
    { key: "k", mods: { ctrl: true } },
    // Ctrl+Shift+K arrives as a capital K.
    { key: "K", mods: { ctrl: true } },
  ])("$key with $mods toggles the palette and suppresses the default", ({ key, mods }) => {
    expect(press(key, mods)).toBe(true);
    expect(t.shell.getState().paletteOpen).toBe(true);
    press(key, mods);
    expect(t.shell.getState().paletteOpen).toBe(false);
  });

  it("leaves a plain k alone", () => {
    expect(press("k")).toBe(false);
    expect(t.shell.getState().paletteOpen).toBe(false);
  });

  it("Escape closes the category manager first, then the selection; not while the palette is open", async () => {
    const ann = await t.shell.createContact("Ann", "", "", "");
    t.shell.setCategoryManagerOpen(true);
    t.shell.setNewContactOpen(true);
    t.shell.setPaletteOpen(true);
    press("Escape");
    expect(t.shell.getState()).toMatchObject({ categoryManagerOpen: true, selected: ann });
    t.shell.setPaletteOpen(false);
    press("Escape");
    expect(t.shell.getState()).toMatchObject({ categoryManagerOpen: false, selected: ann });
    press("Escape");
    // The new-contact dialog is the dialog's own business.
    expect(t.shell.getState()).toMatchObject({ selected: null, newContactOpen: true });
  });
});

describe("palette commands", () => {
  it("lists the five commands in order, each doing its action", async () => {
    const commands = paletteCommands(t.shell);
    expect(commands.map((c) => [c.id, c.label, c.hint])).toEqual([
      ["graph", "前往 图谱", "视图"],
      ["contacts", "前往 人脉", "视图"],
      ["insights", "前往 洞察", "视图"],
      ["refresh", "刷新数据", null],
      ["managecats", "管理分类", null],
    ]);
    const run = (id: string) => commands.find((c) => c.id === id)!.run();
    run("insights");
    expect(t.shell.getState().view).toBe("insights");
    run("graph");
    expect(t.shell.getState().view).toBe("graph");
    run("managecats");
    expect(t.shell.getState().categoryManagerOpen).toBe(true);
    const loads = t.source.callsOf("load").length;
    run("refresh");
    await t.settled();
    expect(t.source.callsOf("load").length).toBe(loads + 1);
    expect(t.shell.getState().notice?.text).toBe("已刷新");
  });
});
