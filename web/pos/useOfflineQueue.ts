// The register's side of the offline queue: the device registered as a terminal for the store, the
// counts of waiting and refused sales, the uploads made without the register asking (and what they
// say), and the register's own « Synchroniser », « Renvoyer » and « Supprimer ».
import axios from 'axios';
import { useCallback, useEffect, useRef, useState } from 'react';
import { errorMessage } from '../core/api';
import { cancelSale, fetchSale } from './api';
import { uploadResultText, type OfflineHandoff, type QueuedSale, type UploadResult } from './offline';
import { isOpenSale } from './records';

export interface DraftCalls {
  cancelSale: (saleId: string) => Promise<void>;
  fetchSale: (saleId: string) => Promise<{ status: string }>;
}

// A discarded sale must not leave its draft open on the server, with what was paid on it: the draft is
// cancelled first. A draft already closed (paid, cancelled) needs nothing more; an open one the server
// keeps (it holds payments) refuses the discard with the server's reason.
export async function cancelOfflineDraft(draftId: string | undefined, calls: DraftCalls = { cancelSale, fetchSale }): Promise<void> {
  if (!draftId) return;
  try {
    await calls.cancelSale(draftId);
  } catch (error) {
    if (!axios.isAxiosError(error) || error.response?.status !== 409) throw error;
    if (isOpenSale(await calls.fetchSale(draftId))) throw error;
  }
}

export interface DiscardRefusal {
  reference: string;
  message: string;
}

export interface OfflineQueueState {
  // The register's information line: what an upload or an offline checkout says.
  info: string;
  setInfo: (text: string) => void;
  // The sale last kept on the device, whose ticket the information line offers.
  lastOffline: QueuedSale | null;
  setLastOffline: (sale: QueuedSale | null) => void;
  pending: number;
  rejected: QueuedSale[];
  readCounts: () => void;
  // A flush that cannot reach the server changes nothing and says nothing.
  runUpload: (upload: (queue: OfflineHandoff) => Promise<UploadResult>) => void;
  // Cancels the sale's server draft, then forgets the sale; a refusal stays in `discardError`.
  discard: (reference: string) => Promise<void>;
  discardError: DiscardRefusal | null;
}

export function useOfflineQueue(
  offline: OfflineHandoff | undefined,
  storeId: string,
  cancelDraft: (draftId: string | undefined) => Promise<void> = cancelOfflineDraft,
): OfflineQueueState {
  const [info, setInfo] = useState('');
  const [discardError, setDiscardError] = useState<DiscardRefusal | null>(null);
  const [lastOffline, setLastOffline] = useState<QueuedSale | null>(null);
  const [pending, setPending] = useState(0);
  const [rejected, setRejected] = useState<QueuedSale[]>([]);
  const queueRef = useRef(offline);
  queueRef.current = offline;

  const readCounts = useCallback(() => {
    const queue = queueRef.current;
    if (!queue) return;
    setPending(queue.pendingOfflineCount());
    setRejected(queue.rejectedOfflineSales());
  }, []);

  const afterUpload = useCallback(
    (result: UploadResult | null) => {
      readCounts();
      const text = uploadResultText(result);
      if (text === null) return;
      setInfo(text);
      setLastOffline(null);
    },
    [readCounts],
  );

  const runUpload = useCallback(
    (upload: (queue: OfflineHandoff) => Promise<UploadResult>) => {
      const queue = queueRef.current;
      if (!queue) return;
      upload(queue).then(afterUpload, () => afterUpload(null));
    },
    [afterUpload],
  );

  useEffect(() => {
    const queue = queueRef.current;
    if (!queue) return;
    readCounts();
    const register = () => void queue.registerTerminal(storeId).catch(() => undefined);
    register();
    return queue.followUploads(afterUpload, register);
  }, [storeId, readCounts, afterUpload]);

  const discard = useCallback(
    async (reference: string) => {
      const queue = queueRef.current;
      if (!queue) return;
      setDiscardError(null);
      const sale = queue.rejectedOfflineSales().find((s) => s.client_reference === reference);
      try {
        await cancelDraft(sale?.draft_sale_id);
      } catch (error) {
        setDiscardError({ reference, message: 'Suppression impossible : ' + errorMessage(error) });
        return;
      }
      queue.discardOfflineSale(reference);
      readCounts();
    },
    [readCounts, cancelDraft],
  );

  return { info, setInfo, lastOffline, setLastOffline, pending, rejected, readCounts, runUpload, discard, discardError };
}
