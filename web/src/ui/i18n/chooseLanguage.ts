import { isLangCode, type LangCode } from "./langs";

const SYSTEM_LANGS: readonly LangCode[] = ["en", "ja", "ko", "es", "fr", "de", "pt", "ru"];

/**
 * The language the system's tag asks for. `tag` is the navigator's language, or undefined when
 * the page has no navigator. Chinese is split only by script/region markers that mean
 * Traditional; everything else goes by the first two letters, falling back to English.
 */
export function systemLanguage(tag: string | null | undefined): LangCode {
  const lower = (tag || "en").toLowerCase();
  if (lower.startsWith("zh")) {
    return ["tw", "hk", "hant"].some((mark) => lower.includes(mark)) ? "zh-TW" : "zh";
  }
  const prefix = lower.slice(0, 2);
  return SYSTEM_LANGS.find((code) => code === prefix) ?? "en";
}

/**
 * The start-up language: the stored choice when it is one of our codes, else the system rule.
 * A stored value that is empty or not a known code counts as absent, so a stray value can never
 * select a language without a table.
 */
export function chooseLanguage(
  stored: string | null | undefined,
  systemTag: string | null | undefined,
): LangCode {
  return isLangCode(stored) ? stored : systemLanguage(systemTag);
}
