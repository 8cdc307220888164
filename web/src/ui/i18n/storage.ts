/** The local-storage key under which the user's language choice is kept. */
export const LANG_STORAGE_KEY = "kinmap_lang";

/** The page's local storage, or null where there is none or it refuses access. */
export function pageStorage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

export function readStoredLang(storage: Storage | null): string | null {
  try {
    return storage?.getItem(LANG_STORAGE_KEY) ?? null;
  } catch {
    return null;
  }
}

export function writeStoredLang(storage: Storage | null, code: string): void {
  try {
    storage?.setItem(LANG_STORAGE_KEY, code);
  } catch {
    // A full or blocked storage only loses the remembered choice; the page keeps the language.
  }
}

/** The navigator's language tag, or undefined when the page has no navigator. */
export function navigatorLanguage(): string | undefined {
  return typeof navigator === "undefined" ? undefined : navigator.language;
}
