import { act, renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { DOWNLOAD_EVENT, onDownloadNotice, useDownloadNotice, type DownloadNotice } from './downloads';

const saved: DownloadNotice = {
  status: 'saved',
  file_name: 'facture 12 (1).pdf',
  path: '/home/awa/Téléchargements/facture 12 (1).pdf',
  message: 'Fichier « facture 12 (1).pdf » enregistré dans « Téléchargements ».',
};
const send = (detail: unknown) => window.dispatchEvent(new CustomEvent(DOWNLOAD_EVENT, { detail }));

describe('download notices from the shell', () => {
  it('passes well-formed notices on, ignores others, and stops when asked', () => {
    const heard: DownloadNotice[] = [];
    const stop = onDownloadNotice((n) => heard.push(n));
    send(saved);
    send({ status: 'saved' });
    send('texte');
    send({ ...saved, status: 'ailleurs' });
    stop();
    send(saved);
    expect(heard).toEqual([saved]);
  });

  it('the hook holds the latest notice until cleared', () => {
    const { result, unmount } = renderHook(() => useDownloadNotice());
    expect(result.current.notice).toBeNull();
    const failed = { ...saved, status: 'failed', message: "Le fichier « x.pdf » n'a pas pu être enregistré : Permission refusée (erreur système 13)." };
    act(() => send(saved));
    act(() => send(failed));
    expect(result.current.notice).toEqual(failed);
    act(() => result.current.clear());
    expect(result.current.notice).toBeNull();
    unmount();
  });
});
