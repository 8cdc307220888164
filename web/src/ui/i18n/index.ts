export { LANGS, isLangCode, type LangCode } from "./langs";
export { MESSAGE_KEYS, type MessageKey, type MessageTable } from "./keys";
export { TABLES } from "./tables";
export { chooseLanguage, systemLanguage } from "./chooseLanguage";
export { translate, type TextKey, type TranslateParams } from "./translate";
export { LANG_STORAGE_KEY } from "./storage";
export { I18nProvider, useI18n, type I18n } from "./I18nProvider";
