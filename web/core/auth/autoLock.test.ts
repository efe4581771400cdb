import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  AUTO_LOCK_CHANGED_EVENT,
  AUTO_LOCK_MINUTES_KEY,
  autoLockLabel,
  getAutoLockMinutes,
  LAST_ACTIVITY_KEY,
  LOCKED_USER_KEY,
  resetAutoLockStamps,
  setAutoLockMinutes,
  shouldLockAtStart,
} from './autoLock';

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

describe('auto-lock delay', () => {
  it.each([
    [null, 5],
    ['1', 1],
    ['30', 30],
    ['7', 5],
    ['0', 5],
    ['abc', 5],
    ['', 5],
  ])('stored %s reads as %i', (stored, expected) => {
    if (stored !== null) localStorage.setItem(AUTO_LOCK_MINUTES_KEY, stored);
    expect(getAutoLockMinutes()).toBe(expected);
  });

  it('stores a choice and announces it, and ignores anything else', () => {
    const heard = vi.fn();
    window.addEventListener(AUTO_LOCK_CHANGED_EVENT, heard);
    setAutoLockMinutes(7);
    expect(localStorage.getItem(AUTO_LOCK_MINUTES_KEY)).toBeNull();
    expect(heard).not.toHaveBeenCalled();
    setAutoLockMinutes(15);
    expect(localStorage.getItem(AUTO_LOCK_MINUTES_KEY)).toBe('15');
    expect(heard).toHaveBeenCalledTimes(1);
    window.removeEventListener(AUTO_LOCK_CHANGED_EVENT, heard);
  });

  it('labels one minute in the singular', () => {
    expect(autoLockLabel(1)).toBe('1 minute');
    expect(autoLockLabel(10)).toBe('10 minutes');
  });

  it('keeps working when storage refuses', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('refusé');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('refusé');
    });
    expect(getAutoLockMinutes()).toBe(5);
    expect(() => setAutoLockMinutes(2)).not.toThrow();
    expect(() => resetAutoLockStamps()).not.toThrow();
  });
});

describe('locking at start', () => {
  const now = 1_000_000_000;

  it('a fresh sign-in never opens locked', () => {
    localStorage.setItem(LOCKED_USER_KEY, 'u1');
    localStorage.setItem(LAST_ACTIVITY_KEY, '0');
    resetAutoLockStamps();
    expect(localStorage.getItem(LOCKED_USER_KEY)).toBeNull();
    expect(shouldLockAtStart('u1', Date.now(), 1)).toBe(false);
  });

  it('locks for the stored locked user, or after the delay, and not before', () => {
    localStorage.setItem(LOCKED_USER_KEY, 'u1');
    expect(shouldLockAtStart('u1', now, 5)).toBe(true);
    expect(shouldLockAtStart('u2', now, 5)).toBe(false);
    localStorage.removeItem(LOCKED_USER_KEY);
    localStorage.setItem(LAST_ACTIVITY_KEY, String(now - 60_000));
    expect(shouldLockAtStart('u1', now, 1)).toBe(true);
    expect(shouldLockAtStart('u1', now - 1, 1)).toBe(false);
    localStorage.removeItem(LAST_ACTIVITY_KEY);
    expect(shouldLockAtStart('u1', now, 1)).toBe(false);
  });
});
