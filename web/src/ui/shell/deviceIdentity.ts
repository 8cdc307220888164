import type { KeyValueStorage } from "./shellTypes";

export const DEVICE_ID_KEY = "kinmap_device_id";
/** The identity of a page without local storage: nothing can be kept, so it is fixed. */
export const NO_STORAGE_DEVICE_ID = "local-device";

/** Reads the device identity, creating and storing "dev-" + a UUID on the first start. */
export function readDeviceIdentity(storage: KeyValueStorage | null, uuid: () => string): string {
  if (!storage) return NO_STORAGE_DEVICE_ID;
  try {
    const stored = storage.getItem(DEVICE_ID_KEY);
    if (stored) return stored;
    const created = "dev-" + uuid();
    storage.setItem(DEVICE_ID_KEY, created);
    return created;
  } catch {
    // Storage that refuses access (a blocked or full store) is the same as none.
    return NO_STORAGE_DEVICE_ID;
  }
}
