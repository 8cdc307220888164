import type { MessageTable } from "../keys";
import { zh } from "./zh";

// Traditional Chinese replaces only these entries; the rest stay Simplified.
export const zhTW: MessageTable = {
  ...zh,
  "nav.contacts": "人脈",
  "contacts.title": "人脈",
  "insights.title": "數據洞察",
  "shell.newcontact": "新增聯絡人",
  "empty.title": "還沒有聯絡人",
  "shell.signout": "登出",
  "sync.mode.local": "僅本機（隱私）",
  "sync.local.desc": "資料只存這台裝置，永不上傳任何伺服器。",
  "login.title": "登入",
  "login.go": "登入",
  "lang.label": "語言",
  "shell.managecats": "管理分類",
  "shell.syncsettings": "同步設定",
};
