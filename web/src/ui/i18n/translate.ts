import type { MessageKey } from "./keys";
import type { LangCode } from "./langs";
import { TABLES } from "./tables";

export type TranslateParams = Readonly<Record<string, string | number>>;

/** A key of the tables, or any other text (which translates to itself). */
export type TextKey = MessageKey | (string & {});

function lookup(lang: LangCode, key: string): string {
  const own = TABLES[lang] as Readonly<Record<string, string>>;
  const english = TABLES.en as Readonly<Record<string, string>>;
  if (Object.hasOwn(own, key)) return own[key];
  if (Object.hasOwn(english, key)) return english[key];
  return key;
}

/** The text of `key` in `lang` (English, then the key itself, as fallbacks), with {name} filled. */
export function translate(lang: LangCode, key: TextKey, params?: TranslateParams): string {
  let text = lookup(lang, key);
  if (params) {
    for (const [name, value] of Object.entries(params)) {
      text = text.split(`{${name}}`).join(String(value));
    }
  }
  return text;
}
