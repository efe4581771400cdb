// Device settings and stamps kept in the browser's local storage. Every read and write goes through
// here: a storage that refuses counts as empty on read and forgets on write, never as an error.
//
// Key names: new keys are "zelko.<area>.<name>" (deviceKey). The keys below were stored on devices
// before that scheme and keep their names, so a device keeps its session and settings.
export const DEVICE_KEYS = {
  accessToken: 'durnam_access',
  refreshToken: 'durnam_refresh',
  layout: 'durnam_layout',
  quickActions: 'durnam_quick_actions',
  autoLockMinutes: 'zelko.autoLock.minutes',
  autoLockLastActivity: 'zelko.autoLock.lastActivity',
  autoLockLockedUser: 'zelko.autoLock.lockedUser',
  // Followed by the store id: the register's open sale of that store.
  posDraftPrefix: 'durnam_pos_draft_',
  // The offline till: this device's key, its terminal, its invoice counter and its queued sales.
  deviceKey: 'durnam_device_key',
  terminal: 'durnam_terminal',
  invoiceCounter: 'durnam_invoice_counter',
  offlineSales: 'durnam_offline_sales',
} as const;

// The remembered page size of each list: this prefix, then the list's own key.
export const PAGE_SIZE_KEY_PREFIX = 'datatable:pageSize:';

const AREA_OR_NAME = /^[a-z][A-Za-z0-9]*$/;

export function deviceKey(area: string, name: string): string {
  if (!AREA_OR_NAME.test(area) || !AREA_OR_NAME.test(name)) {
    throw new Error(`Clé de réglage invalide : ${area}.${name}`);
  }
  return `zelko.${area}.${name}`;
}

function storage(): Storage | null {
  try {
    return typeof window === 'undefined' ? null : window.localStorage;
  } catch {
    return null;
  }
}

export function readDevice(key: string): string | null {
  try {
    return storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

// False when the device did not keep the value.
export function writeDevice(key: string, value: string): boolean {
  try {
    const store = storage();
    if (!store) return false;
    store.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

export function removeDevice(key: string): void {
  try {
    storage()?.removeItem(key);
  } catch {
    // Nothing kept, nothing to forget.
  }
}

// The stored JSON value when it parses and passes the check; null otherwise.
export function readDeviceJson<T>(key: string, accept: (value: unknown) => value is T): T | null {
  const text = readDevice(key);
  if (text === null) return null;
  try {
    const value: unknown = JSON.parse(text);
    return accept(value) ? value : null;
  } catch {
    return null;
  }
}

export function writeDeviceJson(key: string, value: unknown): boolean {
  return writeDevice(key, JSON.stringify(value));
}

// The browser tab's session storage: what a screen keeps until the tab closes. Same rule as the
// device's: a refusing storage reads as empty and forgets on write.
function tabStorage(): Storage | null {
  try {
    return typeof window === 'undefined' ? null : window.sessionStorage;
  } catch {
    return null;
  }
}

export function readTab(key: string): string | null {
  try {
    return tabStorage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeTab(key: string, value: string): boolean {
  try {
    const store = tabStorage();
    if (!store) return false;
    store.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}
