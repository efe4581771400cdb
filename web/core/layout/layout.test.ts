import { afterEach, describe, expect, it } from 'vitest';
import { hostOf } from './AboutDialog';
import { DEFAULT_LAYOUT_CONFIG, LAYOUT_STORAGE_KEY, readLayoutConfig } from './LayoutConfig';
import { userInitials } from './UserMenu';

afterEach(() => localStorage.clear());

describe('layout settings', () => {
  it.each([
    ['nothing stored', null, DEFAULT_LAYOUT_CONFIG],
    ['only the dark theme', '{"theme":"dark"}', { theme: 'dark', sidebar: 'dark', sidebarSize: 'lg', topbar: 'light' }],
    ['a small menu and a light side menu', '{"sidebarSize":"sm","sidebar":"light"}', { ...DEFAULT_LAYOUT_CONFIG, sidebarSize: 'sm', sidebar: 'light' }],
    ['bad JSON', '{theme:dark', DEFAULT_LAYOUT_CONFIG],
    ['a JSON array', '["dark"]', DEFAULT_LAYOUT_CONFIG],
    ['null', 'null', DEFAULT_LAYOUT_CONFIG],
  ])('read %s', (_, stored, expected) => {
    if (stored !== null) localStorage.setItem(LAYOUT_STORAGE_KEY, stored);
    expect(readLayoutConfig()).toEqual(expected);
  });
});

describe('userInitials', () => {
  it.each([
    ['  mamadou alpha diallo  ', 'MA'],
    ['Fatoumata', 'F'],
    ['', '?'],
    ['   ', '?'],
    [null, '?'],
  ])('%j gives %s', (name, initials) => {
    expect(userInitials(name)).toBe(initials);
  });
});

describe('hostOf', () => {
  it.each([
    ['https://central.zelko.gn/api', 'central.zelko.gn'],
    ['http://10.0.0.5:8080/', '10.0.0.5:8080'],
    ['', '—'],
    ['pas une adresse', '—'],
  ])('%s gives %s', (url, host) => {
    expect(hostOf(url)).toBe(host);
  });
});
