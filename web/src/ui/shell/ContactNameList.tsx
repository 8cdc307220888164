import type { Contact } from "../../data/records";

/**
 * Stands in for the views that later replace it: the contacts' names as a plain list, under the
 * view's caption. Props: contacts, onSelect.
 */
export function ContactNameList(props: { contacts: Contact[]; onSelect: (contact: Contact) => void }) {
  return (
    <ul className="km-name-list" data-testid="contact-names">
      {props.contacts.map((c) => (
        <li key={c.id}>
          <button type="button" onClick={() => props.onSelect(c)}>
            {c.name}
          </button>
        </li>
      ))}
    </ul>
  );
}
