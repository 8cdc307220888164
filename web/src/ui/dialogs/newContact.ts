// The new-contact dialog's rule, kept apart from the component so it can be tested plainly.

export interface NewContactFields {
  name: string;
  company: string;
  role: string;
  phone: string;
}

/** The four texts trimmed, or null when the trimmed name is empty (nothing may be created). */
export function newContactInput(fields: NewContactFields): NewContactFields | null {
  const name = fields.name.trim();
  if (name === "") return null;
  return { name, company: fields.company.trim(), role: fields.role.trim(), phone: fields.phone.trim() };
}
