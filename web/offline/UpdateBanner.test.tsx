import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { answerWith, restoreServer, type Call, type Reply } from './testServer';
import { UpdateBanner } from './UpdateBanner';
import { downloadPercent, isSnoozed, watchReply, startWatch, DOWNLOAD_STALL_MS } from './update';

describe('update rules', () => {
  const offer = { commit: 'b2', version: '1.4.0' };
  it.each([
    ['no snooze', null, false],
    ['a snooze of this commit, still running', { commit: 'b2', until: 2000 }, true],
    ['a snooze of another commit', { commit: 'a1', until: 2000 }, false],
    ['a snooze that has passed', { commit: 'b2', until: 1000 }, false],
  ])('%s hides the offer: %s', (_, snooze, hidden) => {
    expect(isSnoozed(offer, snooze, 1000)).toBe(hidden);
  });

  it.each([
    [{ downloaded: 512, total: 1024 }, 50],
    [{ total: 1024 }, 0],
    [{ downloaded: 2048, total: 1024 }, 100],
    [{ downloaded: 512 }, null],
    [{ downloaded: 512, total: 0 }, null],
    [{ downloaded: 512, total: null }, null],
  ])('%o is %s %', (reply, percent) => {
    expect(downloadPercent(reply)).toBe(percent);
  });

  it('calls a download stalled only once its figures stop moving for the whole delay', () => {
    let w = startWatch(0);
    const step = (reply: { downloaded: number } | null, at: number) => {
      const seen = watchReply(w, reply && { state: 'downloading', ...reply }, at);
      w = seen.watch;
      return seen.stalled;
    };
    expect(step({ downloaded: 0 }, 1000)).toBe(false);
    expect(step({ downloaded: 10 }, DOWNLOAD_STALL_MS)).toBe(false);
    expect(step(null, 2 * DOWNLOAD_STALL_MS - 1)).toBe(false);
    expect(step({ downloaded: 10 }, 2 * DOWNLOAD_STALL_MS)).toBe(true);
  });
});

describe('UpdateBanner in the shell', () => {
  let invoked: { command: string; args: unknown }[];
  let installerReply: () => Promise<unknown>;

  beforeEach(() => {
    vi.useFakeTimers();
    localStorage.clear();
    invoked = [];
    installerReply = () => Promise.reject("Fichier d'installation non reconnu.");
    window.__ZELKO_BRIDGE__ = {
      invoke: (command, args) => {
        invoked.push({ command, args });
        return installerReply();
      },
    };
  });
  afterEach(() => {
    cleanup();
    restoreServer();
    vi.useRealTimers();
    delete window.__ZELKO_BRIDGE__;
  });

  // The server's update family: one offer, then the download replies in turn (the last repeats).
  function serve(downloads: Reply[]): Call[] {
    let n = 0;
    return answerWith((call) => {
      if (call.url === '/local/update/check') return { status: 200, data: { available: true, commit: 'b2', version: '1.4.0' } };
      if (call.method === 'POST') return { status: 204 };
      return downloads[Math.min(n++, downloads.length - 1)];
    });
  }

  const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
  const banner = () => screen.queryByTestId('desktop-update');

  it('offers the update after 20 s, shows the progress and hands the installer to the shell', async () => {
    const calls = serve([
      { status: 200, data: { state: 'downloading', downloaded: 512, total: 1024 } },
      { status: 200, data: { state: 'ready', downloaded: 1024, total: 1024, path: '/run/user/0/ZELKO-Caisse-update-b2.exe' } },
    ]);
    render(<UpdateBanner />);
    await advance(19_000);
    expect(banner()).toBeNull();
    await advance(1_000);
    expect(banner()?.textContent).toContain('Une nouvelle version de ZELKO Caisse est disponible (1.4.0). Vos données restent sur ce poste.');
    expect(calls[0]).toMatchObject({ method: 'GET', url: '/local/update/check' });

    fireEvent.click(screen.getByRole('button', { name: 'Mettre à jour maintenant' }));
    await advance(1_000);
    expect(banner()?.textContent).toContain('Téléchargement de la mise à jour… 50%');
    expect(screen.queryByRole('button', { name: 'Plus tard' })).toBeNull();
    await advance(1_000);
    expect(invoked).toEqual([{ command: 'launch_installer', args: { path: '/run/user/0/ZELKO-Caisse-update-b2.exe' } }]);
    // The shell refused it: its text, and the offer with its buttons again.
    expect(banner()?.textContent).toContain("Fichier d'installation non reconnu.");
    expect(screen.getByRole('button', { name: 'Mettre à jour maintenant' })).toBeTruthy();
  });

  it('asks the local server even while the browser says it is offline', async () => {
    // A till with loopback only: the browser's flag says offline, its own server answers.
    const onLine = vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(false);
    try {
      const calls = serve([]);
      render(<UpdateBanner />);
      await advance(20_000);
      expect(calls[0]).toMatchObject({ method: 'GET', url: '/local/update/check' });
      expect(banner()?.textContent).toContain('Une nouvelle version de ZELKO Caisse est disponible (1.4.0).');
    } finally {
      onLine.mockRestore();
    }
  });

  it('gives up on a download that stops moving, and shows a failure without its own text', async () => {
    serve([{ status: 200, data: { state: 'downloading', downloaded: 100, total: 0 } }]);
    render(<UpdateBanner />);
    await advance(20_000);
    fireEvent.click(screen.getByRole('button', { name: 'Mettre à jour maintenant' }));
    await advance(1_000);
    // A total of 0 is no total: no percentage.
    expect(banner()?.textContent).toContain('Téléchargement de la mise à jour…');
    expect(banner()?.textContent).not.toContain('%');
    await advance(DOWNLOAD_STALL_MS + 1_000);
    expect(banner()?.textContent).toContain('Téléchargement impossible.');
    expect(screen.getByRole('button', { name: 'Mettre à jour maintenant' })).toBeTruthy();

    restoreServer();
    serve([{ status: 200, data: { state: 'failed' } }]);
    fireEvent.click(screen.getByRole('button', { name: 'Mettre à jour maintenant' }));
    await advance(1_000);
    expect(banner()?.querySelector('.text-danger')?.textContent).toBe('Téléchargement impossible.');
    expect(invoked).toEqual([]);
  });

  it('stays hidden for 24 hours after « Plus tard »', async () => {
    serve([]);
    render(<UpdateBanner />);
    await advance(20_000);
    fireEvent.click(screen.getByRole('button', { name: 'Plus tard' }));
    expect(banner()).toBeNull();
    expect(JSON.parse(localStorage.getItem('zelko.update.snooze')!)).toEqual({ commit: 'b2', until: Date.now() + 24 * 3600_000 });
    cleanup();
    render(<UpdateBanner />);
    await advance(20_000);
    expect(banner()).toBeNull();
  });

  it('never asks in a plain browser', async () => {
    delete window.__ZELKO_BRIDGE__;
    const calls = serve([]);
    render(<UpdateBanner />);
    await advance(20_000);
    window.dispatchEvent(new Event('online'));
    await advance(1_000);
    expect(calls).toEqual([]);
    expect(banner()).toBeNull();
  });
});
