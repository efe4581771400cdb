import { act, cleanup, renderHook } from '@testing-library/react';
import { AxiosError, AxiosHeaders } from 'axios';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { OfflineHandoff, QueuedSale, UploadResult } from './offline';
import { cancelOfflineDraft, useOfflineQueue } from './useOfflineQueue';

function refusal(status: number, message: string): AxiosError {
  const config = { headers: new AxiosHeaders() };
  return new AxiosError(message, 'ERR_BAD_REQUEST', config, null, { status, statusText: '', headers: {}, config, data: { message } });
}

afterEach(cleanup);

const queued = (reference: string): QueuedSale => ({
  client_reference: reference,
  draft_sale_id: 'd-' + reference,
  invoice_number: null,
  sold_at: '2026-12-16T10:00:00Z',
  items: [],
  payments: [],
  rejection: { message: 'Refusée.' },
});

// A queue whose uploads and server return the test drives.
function fakeQueue(pending = 2) {
  const q = {
    pending,
    rejected: [queued('off-1')],
    registered: [] as string[],
    followers: 0,
    onResult: (_: UploadResult | null) => {},
    onBack: () => {},
    flush: (): Promise<UploadResult> => Promise.resolve({ sent: 0, rejected: 0 }),
  };
  const handoff: OfflineHandoff = {
    enqueueOfflineSale: () => null,
    pendingOfflineCount: () => q.pending,
    rejectedOfflineSales: () => q.rejected,
    flushOfflineSales: () => q.flush(),
    retryOfflineSale: () => q.flush(),
    discardOfflineSale: (reference) => {
      q.rejected = q.rejected.filter((s) => s.client_reference !== reference);
    },
    registerTerminal: async (storeId) => {
      q.registered.push(storeId);
    },
    followUploads: (onResult, onBack) => {
      q.followers++;
      q.onResult = onResult;
      q.onBack = onBack;
      return () => {
        q.followers--;
      };
    },
  };
  return { q, handoff };
}

describe('the register’s side of the offline queue', () => {
  it('registers the terminal for the store, again when the server is back, and follows the uploads while shown', () => {
    const { q, handoff } = fakeQueue();
    const { result, rerender, unmount } = renderHook(({ store }) => useOfflineQueue(handoff, store), { initialProps: { store: '1' } });
    expect(q.registered).toEqual(['1']);
    expect(result.current.pending).toBe(2);
    expect(result.current.rejected.map((s) => s.client_reference)).toEqual(['off-1']);
    act(() => q.onBack());
    expect(q.registered).toEqual(['1', '1']);
    rerender({ store: '2' });
    expect(q.registered).toEqual(['1', '1', '2']);
    expect(q.followers).toBe(1);
    unmount();
    expect(q.followers).toBe(0);
  });

  it('says what an upload sent or had refused, and nothing for one that sent nothing or failed', () => {
    const { q, handoff } = fakeQueue();
    const { result } = renderHook(() => useOfflineQueue(handoff, '1'));
    act(() => {
      result.current.setInfo('Vente enregistrée hors-ligne.');
      result.current.setLastOffline(queued('off-2'));
    });
    q.pending = 1;
    act(() => q.onResult({ sent: 0, rejected: 0 }));
    act(() => q.onResult(null));
    expect(result.current.info).toBe('Vente enregistrée hors-ligne.');
    expect(result.current.lastOffline?.client_reference).toBe('off-2');
    expect(result.current.pending).toBe(1);
    act(() => q.onResult({ sent: 2, rejected: 1 }));
    expect(result.current.info).toBe('2 ventes hors-ligne synchronisées. 1 refusée par le serveur.');
    expect(result.current.lastOffline).toBeNull();
  });

  it('reads the counts again after its own upload, even a failed one, and after a discard', async () => {
    const { q, handoff } = fakeQueue();
    const cancelDraft = vi.fn(() => Promise.resolve());
    const { result } = renderHook(() => useOfflineQueue(handoff, '1', cancelDraft));
    q.pending = 0;
    q.flush = () => Promise.reject(new Error('Network Error'));
    await act(async () => result.current.runUpload((queue) => queue.flushOfflineSales()));
    expect(result.current.pending).toBe(0);
    expect(result.current.info).toBe('');
    await act(() => result.current.discard('off-1'));
    expect(cancelDraft).toHaveBeenCalledWith('d-off-1');
    expect(result.current.rejected).toEqual([]);
    expect(result.current.discardError).toBeNull();
  });

  it('keeps a sale whose draft the server would not cancel, and says why on its row', async () => {
    const { q, handoff } = fakeQueue();
    const reason = 'Des paiements sont enregistrés sur cette vente : l’annuler perdrait la trace de l’argent encaissé.';
    let answer: () => Promise<void> = () => Promise.reject(refusal(409, reason));
    const { result } = renderHook(() => useOfflineQueue(handoff, '1', () => answer()));
    await act(() => result.current.discard('off-1'));
    expect(q.rejected.map((s) => s.client_reference)).toEqual(['off-1']);
    expect(result.current.rejected.map((s) => s.client_reference)).toEqual(['off-1']);
    expect(result.current.discardError).toEqual({ reference: 'off-1', message: 'Suppression impossible : ' + reason });
    // Once the server takes it, the sale goes and the message with it.
    answer = () => Promise.resolve();
    await act(() => result.current.discard('off-1'));
    expect(result.current.rejected).toEqual([]);
    expect(result.current.discardError).toBeNull();
  });

  it('cancels the draft, takes an already closed one as done, and refuses when the server keeps it open or is away', async () => {
    const cases: { name: string; cancel: () => Promise<void>; status: string; ok: boolean }[] = [
      { name: 'cancelled now', cancel: () => Promise.resolve(), status: 'awaiting_payment', ok: true },
      { name: 'already cancelled', cancel: () => Promise.reject(refusal(409, 'Seule une vente en cours peut être annulée.')), status: 'cancelled', ok: true },
      { name: 'paid meanwhile', cancel: () => Promise.reject(refusal(409, 'Seule une vente en cours peut être annulée.')), status: 'paid', ok: true },
      { name: 'holds payments', cancel: () => Promise.reject(refusal(409, 'Des paiements sont enregistrés.')), status: 'awaiting_payment', ok: false },
      { name: 'server away', cancel: () => Promise.reject(new AxiosError('Network Error', 'ERR_NETWORK')), status: 'draft', ok: false },
      { name: 'forbidden', cancel: () => Promise.reject(refusal(403, 'Accès refusé.')), status: 'cancelled', ok: false },
    ];
    for (const c of cases) {
      const fetchSale = vi.fn(() => Promise.resolve({ status: c.status }));
      const done = cancelOfflineDraft('7', { cancelSale: c.cancel, fetchSale });
      if (c.ok) await expect(done, c.name).resolves.toBeUndefined();
      else await expect(done, c.name).rejects.toBeInstanceOf(AxiosError);
    }
    const cancelSale = vi.fn(() => Promise.resolve());
    await cancelOfflineDraft(undefined, { cancelSale, fetchSale: vi.fn() });
    expect(cancelSale).not.toHaveBeenCalled();
  });

  it('does nothing without a queue', () => {
    const { result } = renderHook(() => useOfflineQueue(undefined, '1'));
    act(() => result.current.runUpload(() => Promise.resolve({ sent: 1, rejected: 0 })));
    expect(result.current.pending).toBe(0);
    expect(result.current.info).toBe('');
  });
});
