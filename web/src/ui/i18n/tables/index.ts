import type { LangCode } from "../langs";
import type { MessageTable } from "../keys";
import { de } from "./de";
import { en } from "./en";
import { es } from "./es";
import { fr } from "./fr";
import { ja } from "./ja";
import { ko } from "./ko";
import { pt } from "./pt";
import { ru } from "./ru";
import { zh } from "./zh";
import { zhTW } from "./zhTW";

export const TABLES: Readonly<Record<LangCode, MessageTable>> = {
  zh,
  "zh-TW": zhTW,
  en,
  ja,
  ko,
  es,
  fr,
  de,
  pt,
  ru,
};
