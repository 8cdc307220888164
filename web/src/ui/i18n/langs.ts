/** The ten interface languages, in the order of the language choice, each named in itself. */
export const LANGS = [
  { id: "zh", label: "简体中文" },
  { id: "zh-TW", label: "繁體中文" },
  { id: "en", label: "English" },
  { id: "ja", label: "日本語" },
  { id: "ko", label: "한국어" },
  { id: "es", label: "Español" },
  { id: "fr", label: "Français" },
  { id: "de", label: "Deutsch" },
  { id: "pt", label: "Português" },
  { id: "ru", label: "Русский" },
] as const;

export type LangCode = (typeof LANGS)[number]["id"];

export function isLangCode(value: unknown): value is LangCode {
  return typeof value === "string" && LANGS.some((l) => l.id === value);
}
