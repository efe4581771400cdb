// What the offline till offers the rest of the client: the queue the register hands its sales to,
// the terminal, and the top bar's indicators and banners (web/app wires them into the frame). It
// owns no screen, so it has no manifest, and only the signed-in frame and the register load it.
import {
  discardOfflineSale,
  enqueueOfflineSale,
  flushOfflineSales,
  pendingOfflineCount,
  rejectedOfflineSales,
  retryOfflineSale,
} from './queue';
import { registerTerminal } from './terminal';
import { serverReachability } from '../core/reachability';
import { offlineDrain } from './drain';
import type { FlushResult } from './records';

function followUploads(onResult: (result: FlushResult | null) => void, onServerBack: () => void): () => void {
  const drain = offlineDrain();
  const stopBack = serverReachability().subscribe((reachable) => reachable && onServerBack());
  const stopDrain = drain.subscribe(onResult);
  drain.kick();
  return () => {
    stopBack();
    stopDrain();
  };
}

export {
  discardOfflineSale,
  enqueueOfflineSale,
  flushOfflineSales,
  pendingOfflineCount,
  rejectedOfflineSales,
  retryOfflineSale,
  registerTerminal,
};
export { useSyncStatus, type SyncStatus } from './syncStatus';
export { SyncIndicators } from './SyncIndicators';
export { OfflineBanner } from './OfflineBanner';
export { UpdateBanner } from './UpdateBanner';
export type { OfflineSale, FlushResult, StoredTerminal } from './records';

// The register's side of the queue, in one object.
export const offlineQueue = {
  enqueueOfflineSale,
  pendingOfflineCount,
  rejectedOfflineSales,
  flushOfflineSales,
  retryOfflineSale,
  discardOfflineSale,
  registerTerminal,
  followUploads,
};
