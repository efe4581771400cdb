// Device settings and stamps of the idle lock, kept in the device's storage.
import { DEVICE_KEYS, readDevice, removeDevice, writeDevice } from '../storage';

export const AUTO_LOCK_CHOICES = [1, 2, 5, 10, 15, 30] as const;
export const DEFAULT_AUTO_LOCK_MINUTES = 5;

export const AUTO_LOCK_MINUTES_KEY = DEVICE_KEYS.autoLockMinutes;
export const LAST_ACTIVITY_KEY = DEVICE_KEYS.autoLockLastActivity;
export const LOCKED_USER_KEY = DEVICE_KEYS.autoLockLockedUser;

export const AUTO_LOCK_CHANGED_EVENT = 'zelko:autolock-changed';
export const LOCK_NOW_EVENT = 'zelko:lock-now';

function isChoice(minutes: number): boolean {
  return (AUTO_LOCK_CHOICES as readonly number[]).includes(minutes);
}

export function getAutoLockMinutes(): number {
  const stored = readDevice(AUTO_LOCK_MINUTES_KEY);
  const minutes = stored === null ? NaN : Number(stored);
  return isChoice(minutes) ? minutes : DEFAULT_AUTO_LOCK_MINUTES;
}

export function setAutoLockMinutes(minutes: number): void {
  if (!isChoice(minutes)) return;
  writeDevice(AUTO_LOCK_MINUTES_KEY, String(minutes));
  window.dispatchEvent(new Event(AUTO_LOCK_CHANGED_EVENT));
}

export function autoLockLabel(minutes: number): string {
  return minutes === 1 ? '1 minute' : `${minutes} minutes`;
}

// Every sign-in starts unlocked with a fresh activity stamp.
export function resetAutoLockStamps(): void {
  writeDevice(LAST_ACTIVITY_KEY, String(Date.now()));
  removeDevice(LOCKED_USER_KEY);
}

export function readLastActivity(): number | null {
  const stored = readDevice(LAST_ACTIVITY_KEY);
  if (stored === null) return null;
  const value = Number(stored);
  return Number.isFinite(value) ? value : null;
}

export function writeLastActivity(at: number): void {
  writeDevice(LAST_ACTIVITY_KEY, String(at));
}

export function readLockedUser(): string | null {
  return readDevice(LOCKED_USER_KEY);
}

export function writeLockedUser(userId: string): void {
  writeDevice(LOCKED_USER_KEY, userId);
}

export function clearLockedUser(): void {
  removeDevice(LOCKED_USER_KEY);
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
