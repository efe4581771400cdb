import { afterEach, describe, expect, it, vi } from 'vitest';
import { DEVICE_KEYS, deviceKey, readDevice, readDeviceJson, removeDevice, writeDevice, writeDeviceJson } from './storage';

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

const isList = (v: unknown): v is string[] => Array.isArray(v) && v.every((x) => typeof x === 'string');

describe('device storage', () => {
  it('keeps the names already stored on devices', () => {
    expect(Object.values(DEVICE_KEYS)).toEqual([
      'durnam_access',
      'durnam_refresh',
      'durnam_layout',
      'durnam_quick_actions',
      'zelko.autoLock.minutes',
      'zelko.autoLock.lastActivity',
      'zelko.autoLock.lockedUser',
      'durnam_pos_draft_',
      'durnam_device_key',
      'durnam_terminal',
      'durnam_invoice_counter',
      'durnam_offline_sales',
    ]);
  });

  it('names new keys zelko.<area>.<name> and refuses anything else', () => {
    expect(deviceKey('printing', 'ticketSettings')).toBe('zelko.printing.ticketSettings');
    for (const [area, name] of [['', 'x'], ['pos', ''], ['Pos', 'x'], ['pos', 'a.b'], ['pos', 'a b']]) {
      expect(() => deviceKey(area, name)).toThrow('Clé de réglage invalide');
    }
  });

  it('reads back what it wrote, and JSON only when it passes the check', () => {
    expect(writeDevice('zelko.t.a', 'x')).toBe(true);
    expect(readDevice('zelko.t.a')).toBe('x');
    removeDevice('zelko.t.a');
    expect(readDevice('zelko.t.a')).toBeNull();
    writeDeviceJson('zelko.t.b', ['a', 'b']);
    expect(readDeviceJson('zelko.t.b', isList)).toEqual(['a', 'b']);
    localStorage.setItem('zelko.t.b', '[1]');
    expect(readDeviceJson('zelko.t.b', isList)).toBeNull();
    localStorage.setItem('zelko.t.b', '{not json');
    expect(readDeviceJson('zelko.t.b', isList)).toBeNull();
    expect(readDeviceJson('zelko.t.none', isList)).toBeNull();
  });

  it('a storage that refuses reads as empty and reports the write it lost', () => {
    for (const method of ['getItem', 'setItem', 'removeItem'] as const) {
      vi.spyOn(Storage.prototype, method).mockImplementation(() => {
        throw new Error('refusé');
      });
    }
    expect(readDevice(DEVICE_KEYS.layout)).toBeNull();
    expect(writeDevice(DEVICE_KEYS.layout, '{}')).toBe(false);
    expect(() => removeDevice(DEVICE_KEYS.layout)).not.toThrow();
  });
});
