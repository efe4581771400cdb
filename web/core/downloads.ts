// What the desktop shell says after a page's download: where the file went, or why it could not be
// saved. A screen that downloads (the invoice) shows the notice's French message.
import { useEffect, useState } from 'react';

export const DOWNLOAD_EVENT = 'zelko:download';

export interface DownloadNotice {
  status: 'saved' | 'failed';
  file_name: string;
  path: string;
  message: string;
}

function isNotice(value: unknown): value is DownloadNotice {
  if (!value || typeof value !== 'object') return false;
  const v = value as Record<string, unknown>;
  return (
    (v.status === 'saved' || v.status === 'failed') &&
    typeof v.file_name === 'string' &&
    typeof v.path === 'string' &&
    typeof v.message === 'string'
  );
}

// Calls `listener` with each notice the shell sends; the returned function stops listening.
export function onDownloadNotice(listener: (notice: DownloadNotice) => void): () => void {
  const handle = (event: Event) => {
    const detail = (event as CustomEvent<unknown>).detail;
    if (isNotice(detail)) listener(detail);
  };
  window.addEventListener(DOWNLOAD_EVENT, handle);
  return () => window.removeEventListener(DOWNLOAD_EVENT, handle);
}

// The latest notice while the component is shown, null before the first; `clear` hides it.
export function useDownloadNotice(): { notice: DownloadNotice | null; clear: () => void } {
  const [notice, setNotice] = useState<DownloadNotice | null>(null);
  useEffect(() => onDownloadNotice(setNotice), []);
  return { notice, clear: () => setNotice(null) };
}

// Saves a file fetched with the session under its name: a link to a temporary address, revoked
// right after (the desktop shell takes the download and sends its notice).
export function saveBlob(blob: Blob, fileName: string): void {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  document.body.appendChild(link);
  link.click();
  link.remove();
  URL.revokeObjectURL(url);
}
