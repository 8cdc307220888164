// Patches come from callers as plain objects; their keys become column names (in SQL text for the
// local store), so only names from a fixed list may pass.

/**
 * The patch's fields in their own order, checked against the allowed names. A field whose value
 * is undefined counts as absent. An unknown name raises rather than being dropped, so a caller's
 * mistake is not mistaken for a saved change.
 */
export function pickPatch<K extends string>(
  patch: object,
  allowed: readonly K[],
  what: string,
): Record<K, unknown> {
  const out = {} as Record<K, unknown>;
  for (const [key, value] of Object.entries(patch)) {
    if (value === undefined) continue;
    if (!(allowed as readonly string[]).includes(key)) {
      throw new Error(`unknown ${what} field: ${key}`);
    }
    out[key as K] = value;
  }
  return out;
}
