import { afterEach, describe, expect, it } from 'vitest';
import { invokeDesktop, isDesktopShell, restartLocalServer, type DesktopBridge } from './desktop';

afterEach(() => {
  delete window.__ZELKO_BRIDGE__;
});

describe('desktop bridge', () => {
  it('without the bridge, commands reject with the French text and nothing is sent', async () => {
    expect(isDesktopShell()).toBe(false);
    await expect(invokeDesktop('list_printers')).rejects.toThrow('Appli de bureau indisponible.');
    await expect(restartLocalServer()).rejects.toThrow('Appli de bureau indisponible.');
  });

  it('is asked anew at each call and passes command and arguments through', async () => {
    const calls: Array<[string, unknown]> = [];
    const bridge: DesktopBridge = {
      invoke: (command, args) => {
        calls.push([command, args]);
        return command === 'restart_local_server'
          ? Promise.reject('Cette version n\'embarque pas de serveur local.')
          : Promise.resolve({ printers: ['A'], default: 'A' });
      },
    };
    expect(isDesktopShell()).toBe(false);
    window.__ZELKO_BRIDGE__ = bridge;
    expect(isDesktopShell()).toBe(true);
    await expect(invokeDesktop('list_printers')).resolves.toEqual({ printers: ['A'], default: 'A' });
    await expect(invokeDesktop('printer_geometry', { printer: 'A' })).resolves.toBeTruthy();
    await expect(restartLocalServer()).rejects.toBe("Cette version n'embarque pas de serveur local.");
    expect(calls).toEqual([
      ['list_printers', {}],
      ['printer_geometry', { printer: 'A' }],
      ['restart_local_server', {}],
    ]);
  });

  it('turns a bridge that throws into a rejected promise', async () => {
    window.__ZELKO_BRIDGE__ = {
      invoke: () => {
        throw new Error('cassé');
      },
    };
    await expect(invokeDesktop('x')).rejects.toThrow('cassé');
  });
});
