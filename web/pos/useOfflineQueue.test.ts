import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { OfflineHandoff, QueuedSale, UploadResult } from './offline';
import { useOfflineQueue } from './useOfflineQueue';

afterEach(cleanup);

const queued = (reference: string): QueuedSale => ({
  client_reference: reference,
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
    const { result } = renderHook(() => useOfflineQueue(handoff, '1'));
    q.pending = 0;
    q.flush = () => Promise.reject(new Error('Network Error'));
    await act(async () => result.current.runUpload((queue) => queue.flushOfflineSales()));
    expect(result.current.pending).toBe(0);
    expect(result.current.info).toBe('');
    act(() => result.current.discard('off-1'));
    expect(result.current.rejected).toEqual([]);
  });

  it('does nothing without a queue', () => {
    const { result } = renderHook(() => useOfflineQueue(undefined, '1'));
    act(() => result.current.runUpload(() => Promise.resolve({ sent: 1, rejected: 0 })));
    expect(result.current.pending).toBe(0);
    expect(result.current.info).toBe('');
  });
});
