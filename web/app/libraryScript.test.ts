import { describe, expect, it } from 'vitest';
import { LIBRARY_GLOBAL, libraryShim } from './libraryScript';

// The module that stands for a package, run as the browser runs it, against the script's global.
async function runShim(library: string, names: string[], lib: Record<string, unknown>) {
  (globalThis as Record<string, unknown>)[LIBRARY_GLOBAL] = { [library]: lib };
  try {
    const source = libraryShim(library, names);
    return (await import(/* @vite-ignore */ 'data:text/javascript,' + encodeURIComponent(source))) as Record<string, unknown>;
  } finally {
    delete (globalThis as Record<string, unknown>)[LIBRARY_GLOBAL];
  }
}

describe('the modules that stand for the packages of the library script', () => {
  it('pass on the default and every named export, reserved words included', async () => {
    const get = () => 'get';
    const del = () => 'delete';
    const axios = { default: 'instance', get, delete: del, isCancel: false, __esModule: true };
    const shim = await runShim('axios', ['default', '__esModule', 'get', 'delete', 'isCancel', 'not-a-name'], axios);
    expect(shim.default).toBe('instance');
    expect(shim.get).toBe(get);
    expect(shim.delete).toBe(del);
    expect(shim.isCancel).toBe(false);
    expect(Object.keys(shim).sort()).toEqual(['default', 'delete', 'get', 'isCancel']);
  });
});
