// The device's frame settings (theme, side menu size), kept in browser storage and applied as
// attributes of the html element. index.html applies the same record before the first paint.
import { useCallback, useEffect, useSyncExternalStore } from 'react';
import { DEVICE_KEYS, readDeviceJson, writeDeviceJson } from '../storage';

export interface LayoutConfig {
  theme: 'light' | 'dark';
  sidebar: string;
  sidebarSize: 'lg' | 'sm';
  topbar: string;
}

export const LAYOUT_STORAGE_KEY = DEVICE_KEYS.layout;
export const MOBILE_BREAKPOINT_PX = 767;
export const SIDEBAR_OVERLAY_CLASS = 'vertical-sidebar-enable';

export const DEFAULT_LAYOUT_CONFIG: LayoutConfig = {
  theme: 'light',
  sidebar: 'dark',
  sidebarSize: 'lg',
  topbar: 'light',
};

function isRecord(value: unknown): value is Partial<LayoutConfig> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function readLayoutConfig(): LayoutConfig {
  return { ...DEFAULT_LAYOUT_CONFIG, ...readDeviceJson(LAYOUT_STORAGE_KEY, isRecord) };
}

// Storage full or refused: the choice lasts for this page only.
export function saveLayoutConfig(config: LayoutConfig): void {
  writeDeviceJson(LAYOUT_STORAGE_KEY, config);
}

export function applyLayoutConfig(config: LayoutConfig): void {
  const html = document.documentElement;
  html.setAttribute('data-bs-theme', config.theme);
  html.setAttribute('data-sidebar', config.sidebar);
  html.setAttribute('data-sidebar-size', config.sidebarSize);
  html.setAttribute('data-topbar', config.topbar);
}

// One record for the whole page, so every user of the hook (the frame, the charts) sees the same
// theme at once.
let current: LayoutConfig | null = null;
const listeners = new Set<() => void>();

function currentConfig(): LayoutConfig {
  if (!current) current = readLayoutConfig();
  return current;
}

function setCurrent(next: LayoutConfig): void {
  current = next;
  applyLayoutConfig(next);
  saveLayoutConfig(next);
  listeners.forEach((listener) => listener());
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useLayoutConfig() {
  const config = useSyncExternalStore(subscribe, currentConfig);

  useEffect(() => {
    const c = currentConfig();
    applyLayoutConfig(c);
    saveLayoutConfig(c);
  }, []);

  const toggleTheme = useCallback(() => {
    const c = currentConfig();
    setCurrent({ ...c, theme: c.theme === 'dark' ? 'light' : 'dark' });
  }, []);

  const toggleSidebarSize = useCallback(() => {
    if (window.innerWidth <= MOBILE_BREAKPOINT_PX) {
      // On a phone the menu slides over the page; nothing is stored.
      document.body.classList.toggle(SIDEBAR_OVERLAY_CLASS);
      return;
    }
    const c = currentConfig();
    setCurrent({ ...c, sidebarSize: c.sidebarSize === 'lg' ? 'sm' : 'lg' });
  }, []);

  return { config, toggleTheme, toggleSidebarSize };
}
