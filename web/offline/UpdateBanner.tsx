// Inside the desktop shell: offers a newer build, has the local server download its installer
// while showing the progress, then hands the installer to the shell, which closes the application.
import { useCallback, useEffect, useRef, useState } from 'react';
import { errorMessage } from '../core/api';
import { BUILD } from '../core/build';
import { invokeDesktop, isDesktopShell } from '../core/desktop';
import { fetchUpdateCheck, fetchUpdateDownload, postUpdateDownload } from './api';
import type { UpdateDownload } from './records';
import {
  DOWNLOAD_FAILED,
  DOWNLOAD_POLL_MS,
  downloadingText,
  isSnoozed,
  offerText,
  readSnooze,
  snoozeOffer,
  startWatch,
  UPDATE_CHECK_EVERY_MS,
  UPDATE_FIRST_CHECK_MS,
  watchReply,
  type UpdateOffer,
} from './update';

export function launchInstaller(path: string): Promise<unknown> {
  return invokeDesktop('launch_installer', { path });
}

function textOf(error: unknown): string {
  return typeof error === 'string' ? error : errorMessage(error);
}

export function UpdateBanner() {
  const desktop = isDesktopShell();
  const [offer, setOffer] = useState<UpdateOffer | null>(null);
  const [postponed, setPostponed] = useState(false);
  const [downloading, setDownloading] = useState(false);
  const [progress, setProgress] = useState<UpdateDownload | null>(null);
  const [error, setError] = useState('');
  const poll = useRef<number | null>(null);

  const stopPolling = useCallback(() => {
    if (poll.current !== null) window.clearInterval(poll.current);
    poll.current = null;
  }, []);

  useEffect(() => {
    if (!desktop) return;
    let live = true;
    // Asked whatever the browser says of the network: the local server fetches the offer and
    // answers, or the call fails and nothing changes.
    const check = async () => {
      try {
        const info = await fetchUpdateCheck(BUILD.commit);
        if (live && info?.available && typeof info.commit === 'string' && info.commit !== '') {
          setOffer({ commit: info.commit, version: typeof info.version === 'string' && info.version !== '' ? info.version : null });
        }
      } catch {
        // A failed check keeps whatever was offered before.
      }
    };
    const first = window.setTimeout(() => void check(), UPDATE_FIRST_CHECK_MS);
    const every = window.setInterval(() => void check(), UPDATE_CHECK_EVERY_MS);
    const onOnline = () => void check();
    window.addEventListener('online', onOnline);
    return () => {
      live = false;
      window.clearTimeout(first);
      window.clearInterval(every);
      window.removeEventListener('online', onOnline);
      stopPolling();
    };
  }, [desktop, stopPolling]);

  const backToOffer = useCallback(
    (message: string) => {
      stopPolling();
      setDownloading(false);
      setProgress(null);
      setError(message);
    },
    [stopPolling],
  );

  const download = async () => {
    setError('');
    try {
      await postUpdateDownload();
    } catch (e) {
      setError(errorMessage(e));
      return;
    }
    setDownloading(true);
    setProgress({ state: 'downloading' });
    stopPolling();
    let watch = startWatch(Date.now());
    let handing = false;
    const tick = async () => {
      let reply: UpdateDownload | null;
      try {
        reply = await fetchUpdateDownload();
      } catch {
        reply = null;
      }
      if (poll.current === null || handing) return;
      const seen = watchReply(watch, reply, Date.now());
      watch = seen.watch;
      if (reply?.state === 'failed') return backToOffer(reply.error || DOWNLOAD_FAILED);
      if (reply?.state === 'ready' && reply.path) {
        handing = true;
        stopPolling();
        setProgress(reply);
        try {
          await launchInstaller(reply.path);
        } catch (e) {
          backToOffer(textOf(e));
        }
        return;
      }
      if (seen.stalled) return backToOffer(DOWNLOAD_FAILED);
      if (reply) setProgress(reply);
    };
    poll.current = window.setInterval(() => void tick(), DOWNLOAD_POLL_MS);
  };

  const later = () => {
    if (offer) snoozeOffer(offer);
    setPostponed(true);
  };

  if (!desktop || !offer) return null;
  const hidden = postponed || isSnoozed(offer, readSnooze());
  if (!downloading && !error && hidden) return null;

  return (
    <div className="alert alert-info" role="status" data-testid="desktop-update">
      <div className="d-flex align-items-center gap-2 flex-wrap">
        <i className="ri-download-cloud-2-line fs-18" />
        <span className="flex-grow-1">{downloading ? downloadingText(progress) : offerText(offer)}</span>
        {!downloading && (
          <>
            <button type="button" className="btn btn-sm btn-primary" onClick={() => void download()}>
              Mettre à jour maintenant
            </button>
            <button type="button" className="btn btn-sm btn-outline-secondary" onClick={later}>
              Plus tard
            </button>
          </>
        )}
      </div>
      {error && <div className="text-danger mt-1">{error}</div>}
    </div>
  );
}
