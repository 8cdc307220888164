// The command palette's commands, as data, built in one place.
import type { View } from "./shellTypes";

export interface PaletteCommand {
  id: string;
  label: string;
  hint: string | null;
  run: () => void;
}

export interface CommandTarget {
  setView(view: View): void;
  refresh(options?: { silent?: boolean }): Promise<void>;
  setCategoryManagerOpen(open: boolean): void;
}

export function paletteCommands(shell: CommandTarget): PaletteCommand[] {
  return [
    { id: "graph", label: "前往 图谱", hint: "视图", run: () => shell.setView("graph") },
    { id: "contacts", label: "前往 人脉", hint: "视图", run: () => shell.setView("contacts") },
    { id: "insights", label: "前往 洞察", hint: "视图", run: () => shell.setView("insights") },
    { id: "refresh", label: "刷新数据", hint: null, run: () => void shell.refresh() },
    { id: "managecats", label: "管理分类", hint: null, run: () => shell.setCategoryManagerOpen(true) },
  ];
}
