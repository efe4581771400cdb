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
import { followUploads } from './drain';
import { rememberCashSession } from './cashSession';

export {
  discardOfflineSale,
  enqueueOfflineSale,
  flushOfflineSales,
  pendingOfflineCount,
  rejectedOfflineSales,
  retryOfflineSale,
  registerTerminal,
  rememberCashSession,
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
