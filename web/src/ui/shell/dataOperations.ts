// The shell operations on the owner's records: each applies its change in memory at once,
// stores it through the data source, and on failure puts back what it changed and says so.
import {
  isoFromMs,
  type Category,
  type CategoryPatch,
  type Contact,
  type ContactPatch,
  type ReminderSetting,
} from "../../data/records";
import { errorText, type DataSource } from "../../data/dataSource";
import type { ShellLogger, ShellState, ShellTimers, NoticeKind } from "./shellTypes";
import type { StateCell } from "./stateCell";

export interface OperationContext {
  cell: StateCell<ShellState>;
  owner(): string;
  notify(text: string, kind?: NoticeKind): void;
  timers: ShellTimers;
  uuid: () => string;
  log: ShellLogger;
}

type Snapshot = Pick<ShellState, "contacts" | "categories" | "reminders" | "selected">;
type Restorable = "contacts" | "categories" | "reminders";

interface Step<T> {
  name: string;
  /** The lists a failure puts back as they were when the operation began. */
  restores: Restorable[];
  apply?: (state: ShellState) => Partial<ShellState>;
  store: (ds: DataSource, owner: string) => Promise<unknown>;
  onSuccess: () => T;
  /** The error notice; gets the failure's message text. */
  failure: (message: string) => string;
  /** Undo other than putting the lists back (the new category is removed, not the list restored). */
  undo?: (state: ShellState, snapshot: Snapshot) => Partial<ShellState>;
}

function replaceContact(contacts: Contact[], id: string, change: (c: Contact) => Contact): Contact[] {
  return contacts.map((c) => (c.id === id ? change(c) : c));
}

function selectedWith(selected: Contact | null, id: string, change: (c: Contact) => Contact): Contact | null {
  return selected && selected.id === id ? change(selected) : selected;
}

export function createDataOperations(ctx: OperationContext) {
  const { cell } = ctx;

  async function run<T>(step: Step<T>): Promise<T | null> {
    const ds = cell.get().dataSource;
    if (!ds) return null;
    const begin = cell.get();
    const snapshot: Snapshot = {
      contacts: begin.contacts,
      categories: begin.categories,
      reminders: begin.reminders,
      selected: begin.selected,
    };
    if (step.apply) cell.set(step.apply);
    try {
      await step.store(ds, ctx.owner());
    } catch (error) {
      ctx.log.error(`[${step.name}]`, error);
      cell.set((state) => {
        const back: Partial<ShellState> = step.undo ? step.undo(state, snapshot) : {};
        for (const key of step.restores) Object.assign(back, { [key]: snapshot[key] });
        // A failed change must not stay visible in the detail panel either. Only the contact
        // that was selected when the operation began is put back: a selection the user made
        // since then is theirs.
        if (state.selected && snapshot.selected && state.selected.id === snapshot.selected.id) {
          back.selected = snapshot.selected;
        }
        return back;
      });
      ctx.notify(step.failure(errorText(error)), "err");
      return null;
    }
    return step.onSuccess();
  }

  function patchContact(id: string, patch: Partial<Contact>) {
    const change = (c: Contact): Contact => ({ ...c, ...patch });
    return (state: ShellState): Partial<ShellState> => ({
      contacts: replaceContact(state.contacts, id, change),
      selected: selectedWith(state.selected, id, change),
    });
  }

  return {
    assignCategory(contactId: string, categoryId: string | null) {
      return run({
        name: "assignCategory",
        restores: ["contacts"],
        apply: patchContact(contactId, { category_id: categoryId }),
        store: (ds, owner) => ds.updateContact(owner, contactId, { category_id: categoryId }),
        onSuccess: () => ctx.notify(categoryId ? "已归类" : "已取消分类"),
        failure: () => "归类失败，已撤销",
      });
    },

    async assignCategoryBulk(contactIds: string[], categoryId: string | null) {
      if (contactIds.length === 0) return;
      const ids = new Set(contactIds);
      await run({
        name: "assignCategoryBulk",
        restores: ["contacts"],
        apply: (state) => ({
          contacts: state.contacts.map((c) => (ids.has(c.id) ? { ...c, category_id: categoryId } : c)),
        }),
        store: (ds, owner) => ds.bulkAssignCategory(owner, contactIds, categoryId),
        onSuccess: () => ctx.notify(`已归类 ${contactIds.length} 人`),
        failure: () => "批量归类失败，已撤销",
      });
    },

    async logContact(contactId: string) {
      const current = cell.get().contacts.find((c) => c.id === contactId);
      if (!current) return;
      const fields = {
        last_contact_at: isoFromMs(ctx.timers.now()),
        interaction_count: (current.interaction_count ?? 0) + 1,
      };
      await run({
        name: "logContact",
        restores: ["contacts"],
        apply: patchContact(contactId, fields),
        store: (ds, owner) => ds.updateContact(owner, contactId, fields),
        onSuccess: () => ctx.notify("已记录一次联系"),
        failure: () => "记录失败，已撤销",
      });
    },

    createContact(name: string, company: string, role: string, phone: string): Promise<Contact | null> {
      const owner = ctx.owner();
      const now = isoFromMs(ctx.timers.now());
      const contact: Contact = {
        id: ctx.uuid(),
        user_id: owner,
        name,
        role: role || null,
        company: company || null,
        industry: null,
        city: null,
        phone: phone || null,
        email: null,
        notes: null,
        resource_tags: null,
        met_at: null,
        birthday: null,
        preferences: null,
        strength: 50,
        last_contact_at: null,
        interaction_count: 0,
        category_id: null,
        is_demo: 0,
        created_at: now,
        updated_at: now,
        deleted_at: null,
      };
      return run({
        name: "createContact",
        restores: ["contacts"],
        apply: (state) => ({ contacts: [contact, ...state.contacts] }),
        store: (ds, o) => ds.createContact(o, { id: contact.id, name, company, role, phone }),
        onSuccess: () => {
          ctx.notify(`已创建「${name}」`);
          cell.set({ selected: contact });
          return contact;
        },
        failure: (message) => `创建失败：${message}`,
      });
    },

    updateContact(contactId: string, patch: ContactPatch) {
      return run({
        name: "updateContact",
        restores: ["contacts"],
        apply: patchContact(contactId, patch as Partial<Contact>),
        store: (ds, owner) => ds.updateContact(owner, contactId, patch),
        onSuccess: () => ctx.notify("已保存"),
        failure: () => "保存失败，已撤销",
      });
    },

    setReminder(contactId: string, setting: ReminderSetting) {
      return run({
        name: "setReminder",
        restores: ["reminders"],
        apply: (state) => ({
          reminders: {
            ...state.reminders,
            [contactId]: { frequency_days: setting.frequency_days, enabled: setting.enabled },
          },
        }),
        store: (ds, owner) => ds.setReminder(owner, contactId, setting),
        onSuccess: () =>
          ctx.notify(setting.enabled ? `已设为每 ${setting.frequency_days} 天提醒` : "已关闭提醒"),
        failure: () => "提醒保存失败",
      });
    },

    createCategory(name: string, color: string): Promise<Category | null> {
      const owner = ctx.owner();
      const now = isoFromMs(ctx.timers.now());
      const sort = 1 + cell.get().categories.reduce((max, c) => Math.max(max, c.sort ?? 0), 0);
      const category: Category = {
        id: ctx.uuid(),
        user_id: owner,
        name,
        color,
        sort,
        preset_key: "",
        created_at: now,
        updated_at: now,
        deleted_at: null,
      };
      return run({
        name: "createCategory",
        restores: [],
        apply: (state) => ({ categories: [...state.categories, category] }),
        store: (ds, o) => ds.createCategory(o, { id: category.id, name, color, sort }),
        onSuccess: () => {
          ctx.notify(`已新建分类「${name}」`);
          return category;
        },
        failure: () => "新建分类失败",
        undo: (state) => ({ categories: state.categories.filter((c) => c.id !== category.id) }),
      });
    },

    updateCategory(categoryId: string, patch: CategoryPatch) {
      return run({
        name: "updateCategory",
        restores: ["categories"],
        apply: (state) => ({
          categories: state.categories.map((c) => (c.id === categoryId ? { ...c, ...patch } : c)),
        }),
        store: (ds, owner) => ds.updateCategory(owner, categoryId, patch),
        onSuccess: () => undefined,
        failure: () => "修改失败，已撤销",
      });
    },

    deleteCategory(categoryId: string) {
      const clear = (c: Contact): Contact => (c.category_id === categoryId ? { ...c, category_id: null } : c);
      return run({
        name: "deleteCategory",
        restores: ["categories", "contacts"],
        apply: (state) => ({
          categories: state.categories.filter((c) => c.id !== categoryId),
          contacts: state.contacts.map(clear),
          selected: state.selected ? clear(state.selected) : null,
        }),
        store: (ds, owner) => ds.deleteCategory(owner, categoryId),
        onSuccess: () => ctx.notify("已删除分类"),
        failure: () => "删除失败，已撤销",
      });
    },
  };
}

export type DataOperations = ReturnType<typeof createDataOperations>;
