// Whether the work done on this device reaches the server: whether the local server answers and the
// device's queue, merged with the local server's own synchronisation state inside the shell.
import { useCallback, useEffect, useRef, useState } from 'react';
import { errorMessage, isNetworkError } from '../core/api';
import { isDesktopShell } from '../core/desktop';
import { serverReachability } from '../core/reachability';
import { offlineDrain } from './drain';
import { fetchSyncStatus, postSyncRetryRefused, postSyncRun } from './api';
import { flushOfflineSales, pendingOfflineCount, rejectedOfflineSales } from './queue';
import type { FlushResult, LocalSyncStatus } from './records';

export type SyncNetwork = 'online' | 'offline' | 'unreachable' | 'expired';

export const SYNC_NETWORK_STATES: Record<SyncNetwork, { icon: string; label: string; detail: string }> = {
  online: {
    icon: 'ri-wifi-line text-success',
    label: 'Connecté',
    detail: 'Les ventes et modifications sont envoyées au serveur automatiquement.',
  },
  offline: {
    icon: 'ri-wifi-off-line text-danger',
    label: 'Hors-ligne',
    detail: 'Le serveur ZELKO ne répond pas. Vous pouvez continuer à travailler : tout sera envoyé dès le retour de la connexion.',
  },
  unreachable: {
    icon: 'ri-cloud-off-line text-warning',
    label: 'Serveur ZELKO injoignable',
    detail: 'Le réseau est là mais le serveur ne répond pas. Vous pouvez continuer à travailler.',
  },
  expired: {
    icon: 'ri-lock-unlock-line text-warning',
    label: 'Session de synchronisation expirée',
    detail:
      "Déconnectez-vous puis reconnectez-vous (avec du réseau) pour reprendre l'envoi. Vous pouvez continuer à travailler : rien n'est perdu, tout est gardé sur ce poste.",
  },
};

export const SYNC_REFRESH_MS = 5000;

export interface SyncStatus {
  network: SyncNetwork;
  pendingSales: number;
  pendingOther: number;
  refused: number;
  reasons: string[];
  lastSync: string | null;
  desktop: boolean;
  busy: boolean;
  message: string | null;
  syncNow: () => Promise<void>;
  retry: () => Promise<void>;
}

// What a refresh learnt: the device's queue, and in the shell the local server's state, or that
// it did not answer at all. `online`: the local server answers (not the browser's network flag).
export interface SyncSources {
  online: boolean;
  pending: number;
  deviceReasons: string[];
  status: LocalSyncStatus | null;
  localUnreachable: boolean;
}

export type SyncFigures = Omit<SyncStatus, 'busy' | 'message' | 'syncNow' | 'retry'>;

export function deriveSync(s: SyncSources): SyncFigures {
  const status = s.status;
  let network: SyncNetwork = 'online';
  if (!s.online || status?.central_reachable === false) network = 'offline';
  // A local server that does not answer is no connection, whatever the browser says.
  else if (s.localUnreachable) network = 'unreachable';
  else if (status?.session_expired) network = 'expired';
  else if (status?.last_error) network = 'unreachable';
  return {
    network,
    pendingSales: (status?.waiting_sales ?? 0) + s.pending,
    pendingOther: status?.waiting_other ?? 0,
    refused: (status?.refused_documents ?? 0) + s.deviceReasons.length,
    reasons: [...(status?.refused_examples ?? []).map((e) => e.reason), ...s.deviceReasons],
    lastSync: status?.last_push_at ?? status?.last_pull_at ?? null,
    desktop: status !== null,
  };
}

export const plural = (n: number, word: string): string => n + ' ' + word + (n > 1 ? 's' : '');

export function syncDoneMessage(result: FlushResult): string {
  const parts: string[] = [];
  if (result.sent > 0) parts.push(result.sent + ' ' + (result.sent > 1 ? 'ventes envoyées' : 'vente envoyée'));
  if (result.rejected > 0) parts.push(plural(result.rejected, 'refusée') + ' (voir « À examiner »)');
  return 'Synchronisation terminée' + (parts.length > 0 ? ' : ' + parts.join(', ') : '') + '.';
}

function deviceQueue(): { pending: number; deviceReasons: string[] } {
  return {
    pending: pendingOfflineCount(),
    deviceReasons: rejectedOfflineSales().map((s) => s.rejection?.message || 'Vente refusée'),
  };
}

export function useSyncStatus(): SyncStatus {
  const [sources, setSources] = useState<SyncSources>(() => ({
    online: serverReachability().reachable(),
    ...deviceQueue(),
    status: null,
    localUnreachable: false,
  }));
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const live = useRef(true);
  const statusHeld = useRef(false);

  const refresh = useCallback(async () => {
    const queue = deviceQueue();
    if (live.current) setSources((s) => ({ ...s, online: serverReachability().reachable(), ...queue }));
    if (!isDesktopShell()) return;
    let status: LocalSyncStatus | null = null;
    let unreachable = false;
    try {
      const reply = await fetchSyncStatus();
      status = reply && reply.activated === true ? reply : null;
    } catch (error) {
      unreachable = isNetworkError(error);
    }
    statusHeld.current = status !== null;
    if (live.current) setSources((s) => ({ ...s, status, localUnreachable: unreachable }));
  }, []);

  useEffect(() => {
    live.current = true;
    const drain = offlineDrain();
    const stopWatch = serverReachability().subscribe(() => void refresh());
    const stopDrain = drain.subscribe(() => void refresh());
    drain.kick();
    void refresh();
    const timer = window.setInterval(() => void refresh(), SYNC_REFRESH_MS);
    return () => {
      live.current = false;
      window.clearInterval(timer);
      stopWatch();
      stopDrain();
    };
  }, [refresh]);

  const syncNow = useCallback(async () => {
    setBusy(true);
    setMessage(null);
    try {
      const result = await flushOfflineSales();
      if (statusHeld.current) await postSyncRun();
      setMessage(syncDoneMessage(result));
    } catch (error) {
      setMessage(errorMessage(error));
    } finally {
      setBusy(false);
      void refresh();
    }
  }, [refresh]);

  const retry = useCallback(async () => {
    setBusy(true);
    try {
      await postSyncRetryRefused();
      await postSyncRun();
    } catch (error) {
      setMessage(errorMessage(error));
    } finally {
      setBusy(false);
      void refresh();
    }
  }, [refresh]);

  return { ...deriveSync(sources), busy, message, syncNow, retry };
}
