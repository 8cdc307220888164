import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import { chooseLanguage } from "./chooseLanguage";
import type { LangCode } from "./langs";
import { navigatorLanguage, pageStorage, readStoredLang, writeStoredLang } from "./storage";
import { translate, type TextKey, type TranslateParams } from "./translate";

export interface I18n {
  lang: LangCode;
  setLang: (code: LangCode) => void;
  t: (key: TextKey, params?: TranslateParams) => string;
}

const I18nContext = createContext<I18n | null>(null);

/**
 * Holds the interface language for the whole page.
 * Props: children; optional `storage` (defaults to the page's local storage, null for none) and
 * `systemTag` (defaults to the navigator's language) so a test harness can set both.
 * Starts in Simplified Chinese and applies the stored or system choice right after the first draw;
 * only `setLang` writes `kinmap_lang`.
 */
export function I18nProvider(props: {
  children?: ReactNode;
  storage?: Storage | null;
  systemTag?: string;
}) {
  const { children } = props;
  const storage = "storage" in props ? (props.storage ?? null) : pageStorage();
  const systemTag = "systemTag" in props ? props.systemTag : navigatorLanguage();
  const [lang, setLangState] = useState<LangCode>("zh");

  useEffect(() => {
    setLangState(chooseLanguage(readStoredLang(storage), systemTag));
    // Chosen once per page (empty dependencies on purpose); later changes only through setLang.
  }, []);

  const setLang = useCallback(
    (code: LangCode) => {
      setLangState(code);
      writeStoredLang(storage, code);
    },
    [storage],
  );

  const value = useMemo<I18n>(
    () => ({ lang, setLang, t: (key, params) => translate(lang, key, params) }),
    [lang, setLang],
  );

  return <I18nContext.Provider value={value}>{children}</I18nContext.Provider>;
}

/** The current language, its setter and the translate function. Must be used under I18nProvider. */
export function useI18n(): I18n {
  const value = useContext(I18nContext);
  if (!value) throw new Error("useI18n needs an I18nProvider above it");
  return value;
}
