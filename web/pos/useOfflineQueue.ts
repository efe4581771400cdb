// The register's side of the offline queue: the device registered as a terminal for the store, the
// counts of waiting and refused sales, the uploads made without the register asking (and what they
// say), and the register's own « Synchroniser », « Renvoyer » and « Supprimer ».
import { useCallback, useEffect, useRef, useState } from 'react';
import { uploadResultText, type OfflineHandoff, type QueuedSale, type UploadResult } from './offline';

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
  discard: (reference: string) => void;
}

export function useOfflineQueue(offline: OfflineHandoff | undefined, storeId: string): OfflineQueueState {
  const [info, setInfo] = useState('');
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
    (reference: string) => {
      queueRef.current?.discardOfflineSale(reference);
      readCounts();
    },
    [readCounts],
  );

  return { info, setInfo, lastOffline, setLastOffline, pending, rejected, readCounts, runUpload, discard };
}
