// Device settings and stamps of the idle lock, kept in localStorage. Storage failures are ignored:
// a read that fails counts as absent.

export const AUTO_LOCK_CHOICES = [1, 2, 5, 10, 15, 30] as const;
export const DEFAULT_AUTO_LOCK_MINUTES = 5;

export const AUTO_LOCK_MINUTES_KEY = 'zelko.autoLock.minutes';
export const LAST_ACTIVITY_KEY = 'zelko.autoLock.lastActivity';
export const LOCKED_USER_KEY = 'zelko.autoLock.lockedUser';

export const AUTO_LOCK_CHANGED_EVENT = 'zelko:autolock-changed';
export const LOCK_NOW_EVENT = 'zelko:lock-now';

function read(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

function write(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // A device without storage simply forgets.
  }
}

function remove(key: string): void {
  try {
    window.localStorage.removeItem(key);
  } catch {
    // Nothing to forget.
  }
}

function isChoice(minutes: number): boolean {
  return (AUTO_LOCK_CHOICES as readonly number[]).includes(minutes);
}

export function getAutoLockMinutes(): number {
  const stored = read(AUTO_LOCK_MINUTES_KEY);
  const minutes = stored === null ? NaN : Number(stored);
  return isChoice(minutes) ? minutes : DEFAULT_AUTO_LOCK_MINUTES;
}

export function setAutoLockMinutes(minutes: number): void {
  if (!isChoice(minutes)) return;
  write(AUTO_LOCK_MINUTES_KEY, String(minutes));
  window.dispatchEvent(new Event(AUTO_LOCK_CHANGED_EVENT));
}

export function autoLockLabel(minutes: number): string {
  return minutes === 1 ? '1 minute' : `${minutes} minutes`;
}

// Every sign-in starts unlocked with a fresh activity stamp.
export function resetAutoLockStamps(): void {
  write(LAST_ACTIVITY_KEY, String(Date.now()));
  remove(LOCKED_USER_KEY);
}

export function readLastActivity(): number | null {
  const stored = read(LAST_ACTIVITY_KEY);
  if (stored === null) return null;
  const value = Number(stored);
  return Number.isFinite(value) ? value : null;
}

export function writeLastActivity(at: number): void {
  write(LAST_ACTIVITY_KEY, String(at));
}

export function readLockedUser(): string | null {
  return read(LOCKED_USER_KEY);
}

export function writeLockedUser(userId: string): void {
  write(LOCKED_USER_KEY, userId);
}

export function clearLockedUser(): void {
  remove(LOCKED_USER_KEY);
}

// Whether a session that becomes active must open locked.
export function shouldLockAtStart(userId: string, now: number, minutes: number): boolean {
  if (readLockedUser() === userId) return true;
  const last = readLastActivity();
  const idle = last === null ? 0 : now - last;
  return idle >= minutes * 60_000;
}

// Sends the user menu's "lock now" request.
export function lockNow(): void {
  window.dispatchEvent(new Event(LOCK_NOW_EVENT));
}
