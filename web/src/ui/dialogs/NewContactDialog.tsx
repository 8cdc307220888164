import { useState, type KeyboardEvent } from "react";
import { Dialog, DialogHeader } from "../shell/frame";
import { newContactInput, type NewContactFields } from "./newContact";
import "./newContact.css";

const EMPTY: NewContactFields = { name: "", company: "", role: "", phone: "" };

export interface NewContactDialogProps {
  onClose: () => void;
  /** Called with the four trimmed texts (optional ones may be empty); the dialog closes at once. */
  onCreate: (name: string, company: string, role: string, phone: string) => void;
}

/**
 * Creates a contact from name (required), company, role and phone. Mount it only while open: it
 * starts empty with the focus in the name field each time. Texts are fixed Chinese.
 */
export function NewContactDialog(props: NewContactDialogProps) {
  const [fields, setFields] = useState<NewContactFields>(EMPTY);
  const input = newContactInput(fields);

  const submit = () => {
    if (!input) return;
    props.onCreate(input.name, input.company, input.role, input.phone);
    props.onClose();
  };

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter" && !e.nativeEvent.isComposing) {
      e.preventDefault();
      submit();
    } else if (e.key === "Escape") {
      // Escape here only closes the dialog; it must not also reach the window's Escape handling
      // (which would close the detail panel behind it).
      e.preventDefault();
      e.stopPropagation();
      props.onClose();
    }
  };

  const field = (key: keyof NewContactFields, label: string, placeholder: string, autoFocus = false) => (
    <label className="km-nc-field">
      <span className="km-nc-label">{label}</span>
      <input
        className="km-nc-input"
        type="text"
        name={key}
        placeholder={placeholder}
        autoFocus={autoFocus}
        value={fields[key]}
        onChange={(e) => setFields((f) => ({ ...f, [key]: e.target.value }))}
        onKeyDown={onKeyDown}
      />
    </label>
  );

  return (
    <Dialog onClose={props.onClose} maxWidth={384} label="新建联系人">
      <div data-testid="new-contact-dialog">
        <DialogHeader title="新建联系人" onClose={props.onClose} />
        <div className="km-nc-fields">
          {field("name", "姓名 *", "必填", true)}
          <div className="km-nc-row">
            {field("company", "公司", "选填")}
            {field("role", "职位", "选填")}
          </div>
          {field("phone", "电话", "选填")}
        </div>
        <button type="button" className="km-nc-create btn-primary" disabled={!input} onClick={submit}>
          创建
        </button>
        <p className="km-nc-hint">建好后点开可补充生日/喜好/备注等</p>
      </div>
    </Dialog>
  );
}
