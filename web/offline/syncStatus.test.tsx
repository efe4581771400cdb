import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { LocalSyncStatus } from './records';
import { counterBadge, SyncIndicatorsView } from './SyncIndicators';
import { deriveSync, syncDoneMessage, type SyncSources, type SyncStatus } from './syncStatus';

afterEach(cleanup);

const STATUS: LocalSyncStatus = {
  activated: true,
  central_reachable: true,
  session_expired: false,
  last_error: null,
  waiting_sales: 2,
  waiting_other: 3,
  refused_documents: 1,
  refused_examples: [{ reason: 'Client inconnu' }],
  last_push_at: null,
  last_pull_at: '2026-12-14T08:00:00Z',
};

const sources = (more: Partial<SyncSources>): SyncSources => ({
  online: true,
  pending: 0,
  deviceReasons: [],
  status: null,
  localUnreachable: false,
  ...more,
});

describe('the merged synchronisation state', () => {
  it.each<[string, Partial<SyncSources>, string]>([
    ['the local server does not answer', { online: false, status: STATUS }, 'offline'],
    ['central server unreachable, session expired too', { status: { ...STATUS, central_reachable: false, session_expired: true } }, 'offline'],
    ['session expired with an error', { status: { ...STATUS, session_expired: true, last_error: 'x' } }, 'expired'],
    ['an error of the last exchange', { status: { ...STATUS, last_error: 'HTTP 502' } }, 'unreachable'],
    ['the local server gives no reply', { localUnreachable: true }, 'unreachable'],
    ['everything answers', { status: STATUS }, 'online'],
    ['a plain browser, online', {}, 'online'],
  ])('%s: %s', (_, more, network) => {
    expect(deriveSync(sources(more)).network).toBe(network);
  });

  it('adds the device queue to the local server figures', () => {
    expect(deriveSync(sources({ status: STATUS, pending: 4, deviceReasons: ['Ce terminal est désactivé.'] }))).toEqual({
      network: 'online',
      pendingSales: 6,
      pendingOther: 3,
      refused: 2,
      reasons: ['Client inconnu', 'Ce terminal est désactivé.'],
      lastSync: '2026-12-14T08:00:00Z',
      desktop: true,
    });
    expect(deriveSync(sources({ pending: 3 }))).toMatchObject({ pendingSales: 3, pendingOther: 0, refused: 0, lastSync: null, desktop: false });
  });

  it.each([
    [{ sent: 0, rejected: 0 }, 'Synchronisation terminée.'],
    [{ sent: 1, rejected: 0 }, 'Synchronisation terminée : 1 vente envoyée.'],
    [{ sent: 2, rejected: 1 }, 'Synchronisation terminée : 2 ventes envoyées, 1 refusée (voir « À examiner »).'],
    [{ sent: 0, rejected: 3 }, 'Synchronisation terminée : 3 refusées (voir « À examiner »).'],
  ])('reports %o as %s', (result, text) => {
    expect(syncDoneMessage(result)).toBe(text);
  });

  it.each([
    [0, null],
    [-1, null],
    [99, '99'],
    [150, '99+'],
  ])('counts %i as %s', (n, badge) => {
    expect(counterBadge(n)).toBe(badge);
  });
});

describe('the indicators', () => {
  const status = (more: Partial<SyncStatus>): SyncStatus => ({
    ...deriveSync(sources({})),
    busy: false,
    message: null,
    syncNow: () => Promise.resolve(),
    retry: () => Promise.resolve(),
    ...more,
  });

  it('in a browser with three sales queued: no last exchange line, and a sync button', () => {
    render(<SyncIndicatorsView status={status({ pendingSales: 3 })} canRetry />);
    fireEvent.click(screen.getByRole('button', { name: "3 en attente d'envoi" }));
    const panel = screen.getByTestId('sync-pending');
    expect(panel.querySelector('h6')?.textContent).toBe('À envoyer au serveur (3)');
    expect(panel.textContent).toContain('3 ventes');
    expect(panel.textContent).not.toContain('Dernier échange');
    expect(screen.queryByTestId('sync-refused')).toBeNull();
  });

  it('lists the first five reasons and offers the retry only in the shell to managers', () => {
    const reasons = ['a', 'b', 'c', 'd', 'e', 'f', 'g'];
    const shown = (desktop: boolean, canRetry: boolean) => {
      cleanup();
      render(<SyncIndicatorsView status={status({ refused: 7, reasons, desktop })} canRetry={canRetry} />);
      fireEvent.click(screen.getByRole('button', { name: '7 à examiner' }));
      const panel = screen.getByTestId('sync-refused');
      return { items: Array.from(panel.querySelectorAll('li'), (li) => li.textContent), retry: panel.querySelectorAll('button').length - 1 };
    };
    expect(shown(true, true)).toEqual({ items: ['a', 'b', 'c', 'd', 'e'], retry: 1 });
    expect(shown(false, true).retry).toBe(0);
    expect(shown(true, false).retry).toBe(0);
  });

  it('cannot sync while offline or busy', () => {
    render(<SyncIndicatorsView status={status({ network: 'offline', pendingOther: 150 })} canRetry={false} />);
    expect(screen.getByTestId('sync-pending').querySelector('.badge')?.textContent).toBe('99+');
    fireEvent.click(screen.getByRole('button', { name: "150 en attente d'envoi" }));
    expect(screen.getByRole('button', { name: 'Synchroniser maintenant' }).hasAttribute('disabled')).toBe(true);
    expect(screen.getByTestId('sync-pending').textContent).toContain('150 autres modifications (clients, catalogue…)');
    cleanup();
    render(<SyncIndicatorsView status={status({ busy: true, pendingSales: 1 })} canRetry={false} />);
    fireEvent.click(screen.getByRole('button', { name: "1 en attente d'envoi" }));
    expect(screen.getByRole('button', { name: 'Synchronisation…' }).hasAttribute('disabled')).toBe(true);
  });
});
