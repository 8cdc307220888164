import { describe, expect, it } from "vitest";
import { chooseLanguage, systemLanguage } from "./chooseLanguage";
import { MESSAGE_KEYS } from "./keys";
import { LANGS } from "./langs";
import { TABLES } from "./tables";
import { translate } from "./translate";

describe("language choice at start", () => {
  it.each([
    // [system tag, expected]
    ["zh-HK", "zh-TW"],
    ["zh-Hant-CN", "zh-TW"],
    ["zh-tw", "zh-TW"],
    ["zh-CN", "zh"],
    ["zh-SG", "zh"],
    ["zh-MO", "zh"],
    ["zh", "zh"],
    ["pt-BR", "pt"],
    ["ja-JP", "ja"],
    ["DE", "de"],
    ["it-IT", "en"],
    ["", "en"],
    [undefined, "en"], // no navigator at all
  ])("system tag %j gives %s", (tag, expected) => {
    expect(systemLanguage(tag)).toBe(expected);
    expect(chooseLanguage(null, tag)).toBe(expected);
  });

  it.each([
    // [stored value, system tag, expected]
    ["ja", "zh-CN", "ja"],
    ["zh-TW", "en-US", "zh-TW"],
    ["", "fr-FR", "fr"], // empty counts as absent
    ["xx", "ko-KR", "ko"], // unknown code counts as absent
    ["ZH", "de-DE", "de"], // codes are exact
  ])("stored %j with system %j gives %s", (stored, tag, expected) => {
    expect(chooseLanguage(stored, tag)).toBe(expected);
  });
});

describe("message tables", () => {
  it("every language has a full table with every key", () => {
    expect(MESSAGE_KEYS).toHaveLength(49);
    for (const { id } of LANGS) {
      const table = TABLES[id];
      expect(Object.keys(table).sort(), id).toEqual([...MESSAGE_KEYS].sort());
      for (const key of MESSAGE_KEYS) expect(table[key].trim(), `${id} ${key}`).not.toBe("");
    }
  });

  it("keeps the {n} placeholder in every language", () => {
    for (const { id } of LANGS) expect(TABLES[id]["contacts.total"], id).toContain("{n}");
  });

  it("Traditional Chinese replaces exactly 13 Simplified entries", () => {
    const changed = MESSAGE_KEYS.filter((k) => TABLES["zh-TW"][k] !== TABLES.zh[k]);
    expect(changed.sort()).toEqual(
      [
        "nav.contacts",
        "contacts.title",
        "insights.title",
        "shell.newcontact",
        "empty.title",
        "shell.signout",
        "sync.mode.local",
        "sync.local.desc",
        "login.title",
        "login.go",
        "lang.label",
        "shell.syncsettings",
        "shell.managecats",
      ].sort(),
    );
  });

  it("the seven translated tables are not copies of English", () => {
    for (const id of ["ja", "ko", "es", "fr", "de", "pt", "ru"] as const) {
      const same = MESSAGE_KEYS.filter((k) => TABLES[id][k] === TABLES.en[k]);
      expect(same.length, `${id}: ${same.join(", ")}`).toBeLessThan(8);
    }
  });
});

describe("translate", () => {
  it.each([
    ["zh-TW", "nav.contacts", undefined, "人脈"],
    ["zh-TW", "nav.graph", undefined, "图谱"],
    ["zh", "contacts.total", { n: 12 }, "共 12 位"],
    ["ru", "contacts.total", { n: 3 }, "3 контактов"],
    ["en", "no.such.key", undefined, "no.such.key"],
    ["en", "no.such.key", { n: 1 }, "no.such.key"],
    ["zh", "empty.new", undefined, "＋ 新建联系人"],
    ["en", "login.backLocal", undefined, "← Use locally first (no sign-in)"],
  ] as const)("%s %s %j → %s", (lang, key, params, expected) => {
    expect(translate(lang, key, params)).toBe(expected);
  });

  it("replaces every occurrence and takes values literally", () => {
    // A value containing "$&" must not be read as a replacement pattern.
    expect(translate("en", "{a}+{a}={b}", { a: 1, b: "$&" })).toBe("1+1=$&");
  });

  it("does not read inherited object properties as keys", () => {
    expect(translate("en", "constructor")).toBe("constructor");
  });
});
