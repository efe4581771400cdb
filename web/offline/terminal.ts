// This device as an offline terminal of its store: its own key, the terminal the local server
// registered it as, and the yearly counter it numbers its offline invoices from without asking.
import axios from 'axios';
import { DEVICE_KEYS, readDevice, readDeviceJson, writeDevice, writeDeviceJson } from '../core/storage';
import { postTerminalRegistration } from './api';
import type { InvoiceCounter, StoredTerminal, Terminal } from './records';

const DEVICE_KEY_PATTERN = /^[0-9a-f]{32}$/;
const NAME_LIMIT = 120;

function hex(bytes: Uint8Array): string {
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

function volatileKey(): string {
  let digits = '';
  while (digits.length < 16) digits += Math.floor(Math.random() * 0x100000000).toString(16);
  return 'volatile-' + digits.padEnd(16, '0');
}

export function getDeviceKey(): string {
  const stored = readDevice(DEVICE_KEYS.deviceKey);
  if (stored !== null && DEVICE_KEY_PATTERN.test(stored)) return stored;
  let made: string;
  try {
    made = hex(crypto.getRandomValues(new Uint8Array(16)));
  } catch {
    return volatileKey();
  }
  // A key the device cannot keep would change at every call: say so rather than pretend.
  return writeDevice(DEVICE_KEYS.deviceKey, made) ? made : volatileKey();
}

function isStoredTerminal(value: unknown): value is StoredTerminal {
  if (!value || typeof value !== 'object') return false;
  const v = value as Record<string, unknown>;
  return typeof v.id === 'string' && typeof v.code === 'string' && v.code !== '' && typeof v.store_id === 'string';
}

function isCounter(value: unknown): value is InvoiceCounter {
  if (!value || typeof value !== 'object') return false;
  const v = value as Record<string, unknown>;
  return Number.isInteger(v.year) && Number.isInteger(v.last) && (v.last as number) >= 0;
}

export function getStoredTerminal(): StoredTerminal | null {
  return readDeviceJson(DEVICE_KEYS.terminal, isStoredTerminal);
}

function currentYear(now: Date): number {
  return now.getUTCFullYear();
}

// The last number used this year: a counter of another year starts the year at 0.
export function lastOfYear(counter: InvoiceCounter | null, year: number): number {
  return counter && counter.year === year ? counter.last : 0;
}

export function invoiceNumberText(year: number, code: string, sequence: number): string {
  return 'FCT-' + year + '-' + code + '-' + String(sequence).padStart(5, '0');
}

export function terminalName(platform: string | undefined | null): string {
  return ('Caisse web — ' + (platform || 'navigateur')).slice(0, NAME_LIMIT);
}

function isTerminalReply(value: unknown): value is Terminal {
  return isStoredTerminal(value);
}

export async function registerTerminal(storeId: string, now: () => Date = () => new Date()): Promise<StoredTerminal | null> {
  const platform = typeof navigator === 'undefined' ? '' : navigator.platform;
  let reply: Terminal;
  try {
    const got: unknown = await postTerminalRegistration({
      device_key: getDeviceKey(),
      name: terminalName(platform),
      platform: 'web',
      store_id: storeId,
    });
    if (!isTerminalReply(got)) return getStoredTerminal();
    reply = got;
  } catch (error) {
    const stored = getStoredTerminal();
    if (axios.isAxiosError(error) && error.response?.status === 403) {
      if (stored) writeDeviceJson(DEVICE_KEYS.terminal, { ...stored, disabled: true });
      return null;
    }
    return stored;
  }
  const terminal: StoredTerminal = { id: reply.id, code: reply.code, store_id: reply.store_id, name: reply.name };
  writeDeviceJson(DEVICE_KEYS.terminal, terminal);
  // Never lower the counter: numbers taken offline and not yet uploaded are the server's unknown.
  const year = currentYear(now());
  const known = Number(reply.last_numbers?.sale_invoice ?? 0);
  const previous = lastOfYear(readDeviceJson(DEVICE_KEYS.invoiceCounter, isCounter), year);
  writeDeviceJson(DEVICE_KEYS.invoiceCounter, { year, last: Math.max(previous, Number.isInteger(known) ? known : 0) });
  return terminal;
}

// Consumed when taken, whether or not the sale ever reaches the server.
export function nextInvoiceNumber(now: Date = new Date()): string | null {
  const terminal = getStoredTerminal();
  if (!terminal || terminal.disabled) return null;
  const year = currentYear(now);
  const next = lastOfYear(readDeviceJson(DEVICE_KEYS.invoiceCounter, isCounter), year) + 1;
  // A number the device could not note would be given again to the next sale.
  if (!writeDeviceJson(DEVICE_KEYS.invoiceCounter, { year, last: next })) return null;
  return invoiceNumberText(year, terminal.code, next);
}
