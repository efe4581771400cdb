// The rules of the update offer: the snooze, the download's progress and the banner's texts.
import { deviceKey, readDeviceJson, writeDeviceJson } from '../core/storage';
import type { UpdateDownload } from './records';

export const UPDATE_FIRST_CHECK_MS = 20_000;
export const UPDATE_CHECK_EVERY_MS = 3 * 60 * 60 * 1000;
export const UPDATE_SNOOZE_MS = 24 * 60 * 60 * 1000;
export const DOWNLOAD_POLL_MS = 1000;
// A download whose figures have not moved for this long is taken as lost.
export const DOWNLOAD_STALL_MS = 60_000;

export const SNOOZE_KEY = deviceKey('update', 'snooze');
export const DOWNLOAD_FAILED = 'Téléchargement impossible.';
export const INSTALLING_TEXT = "Installation en cours : l'application va se fermer.";

export interface UpdateOffer {
  commit: string;
  version: string | null;
}

export interface Snooze {
  commit: string;
  until: number;
}

function isSnooze(value: unknown): value is Snooze {
  if (!value || typeof value !== 'object') return false;
  const v = value as Record<string, unknown>;
  return typeof v.commit === 'string' && typeof v.until === 'number';
}

export function readSnooze(): Snooze | null {
  return readDeviceJson(SNOOZE_KEY, isSnooze);
}

export function snoozeOffer(offer: UpdateOffer, now: number = Date.now()): void {
  writeDeviceJson(SNOOZE_KEY, { commit: offer.commit, until: now + UPDATE_SNOOZE_MS });
}

export function isSnoozed(offer: UpdateOffer, snooze: Snooze | null, now: number = Date.now()): boolean {
  return snooze !== null && snooze.commit === offer.commit && snooze.until > now;
}

// Null when the reply gives no usable total (absent, zero or not a number).
export function downloadPercent(reply: Pick<UpdateDownload, 'downloaded' | 'total'>): number | null {
  const total = reply.total;
  if (typeof total !== 'number' || !Number.isFinite(total) || total <= 0) return null;
  const done = typeof reply.downloaded === 'number' && Number.isFinite(reply.downloaded) ? reply.downloaded : 0;
  return Math.min(100, Math.round((done / total) * 100));
}

export function downloadingText(reply: UpdateDownload | null): string {
  if (reply?.state === 'ready' && reply.path) return INSTALLING_TEXT;
  const percent = reply ? downloadPercent(reply) : null;
  return 'Téléchargement de la mise à jour…' + (percent === null ? '' : ' ' + percent + '%');
}

export function offerText(offer: UpdateOffer): string {
  return (
    'Une nouvelle version de ZELKO Caisse est disponible' +
    (offer.version ? ' (' + offer.version + ')' : '') +
    '. Vos données restent sur ce poste.'
  );
}

// The poll's watch over a download: the most bytes seen and since when nothing moved. A reply that
// brings more bytes (the first one included) is progress; a failed poll or the same figures are not.
export interface PollWatch {
  best: number;
  since: number;
}

export function startWatch(now: number): PollWatch {
  return { best: -1, since: now };
}

export function watchReply(watch: PollWatch, reply: UpdateDownload | null, now: number): { watch: PollWatch; stalled: boolean } {
  const bytes = reply && typeof reply.downloaded === 'number' && Number.isFinite(reply.downloaded) ? reply.downloaded : 0;
  if (reply && bytes > watch.best) return { watch: { best: bytes, since: now }, stalled: false };
  return { watch, stalled: now - watch.since >= DOWNLOAD_STALL_MS };
}
