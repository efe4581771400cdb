// The sales the register could not check out on the local server, kept on the device in the order
// they were made and uploaded one by one, one upload at a time.
import axios from 'axios';
import { errorMessage, isNetworkError } from '../core/api';
import { DEVICE_KEYS, readDeviceJson, writeDeviceJson } from '../core/storage';
import { postOfflineSale, type OfflineUpload } from './api';
import { rememberedCashSession } from './cashSession';
import type { DraftSale, FlushResult, OfflinePayment, OfflineRejection, OfflineSale } from './records';
import { getStoredTerminal, nextInvoiceNumber } from './terminal';

function randomHex(bytes: number): string {
  try {
    return Array.from(crypto.getRandomValues(new Uint8Array(bytes)), (b) => b.toString(16).padStart(2, '0')).join('');
  } catch {
    return Math.random().toString(16).slice(2).padEnd(bytes * 2, '0');
  }
}

export function makeClientReference(now: number = Date.now()): string {
  return 'off-' + now.toString(36) + '-' + randomHex(8);
}

function isOfflineSale(value: unknown): value is OfflineSale {
  if (!value || typeof value !== 'object') return false;
  const v = value as Record<string, unknown>;
  return typeof v.client_reference === 'string' && typeof v.draft_sale_id === 'string' && Array.isArray(v.pending_payments);
}

function isQueue(value: unknown): value is unknown[] {
  return Array.isArray(value);
}

export function readQueue(): OfflineSale[] {
  return (readDeviceJson(DEVICE_KEYS.offlineSales, isQueue) ?? []).filter(isOfflineSale);
}

function writeQueue(queue: readonly OfflineSale[]): boolean {
  return writeDeviceJson(DEVICE_KEYS.offlineSales, queue);
}

// The record of a sale as the register last knew it, with the payments it took while the server
// was out of reach. Payments the server already recorded go with a key of their own each (two of
// the same method must not share one); nothing is added when no payment was taken at all: the
// server then refuses the unpaid sale, which stays here to be seen.
export function offlineSaleOf(
  sale: DraftSale,
  extraPayments: readonly OfflinePayment[],
  delivery: string,
  reference: string,
  terminalId: string | null,
  invoiceNumber: string | null,
  soldAt: string,
  cashSessionId: string | null = null,
): OfflineSale {
  const recorded = sale.payments
    .filter((p) => !p.id.startsWith('local-'))
    .map((p) => ({ method: p.method, amount: p.amount, idempotency_key: reference + '-' + p.id }));
  const pending = extraPayments.map((p) => ({ method: p.method, amount: p.amount, idempotency_key: p.idempotency_key }));
  const payments = [...recorded, ...pending];
  return {
    client_reference: reference,
    store_id: sale.store_id,
    channel: sale.channel,
    customer_id: sale.customer_id,
    draft_sale_id: sale.id,
    delivery,
    terminal_id: terminalId,
    invoice_number: invoiceNumber,
    cash_session_id: cashSessionId,
    sold_at: soldAt,
    local: {
      customer_name: sale.customer_name,
      total: sale.total_amount,
      items: sale.items.map((i) => ({ label: i.label, quantity: i.quantity, unit_price: i.unit_price, line_total: i.line_total })),
      payments: payments.map((p) => ({ method: p.method, amount: p.amount })),
    },
    pending_payments: pending,
    items: sale.items.flatMap((i) => (i.variant_id ? [{ variant_id: i.variant_id, quantity: i.quantity }] : [])),
    payments,
  };
}

// Null when the device refused to keep the sale (storage full or blocked): it is then in no queue
// and must not be shown as waiting. A number taken for it stays used, as any number taken does.
export function enqueueOfflineSale(
  sale: DraftSale,
  extraPayments: readonly OfflinePayment[] = [],
  delivery: string = 'now',
): OfflineSale | null {
  const reference = makeClientReference();
  const terminal = getStoredTerminal();
  const terminalId = terminal && !terminal.disabled ? terminal.id : null;
  const invoice = terminalId ? nextInvoiceNumber() : null;
  const soldAt = new Date().toISOString();
  const queued = offlineSaleOf(sale, extraPayments, delivery, reference, terminalId, invoice, soldAt, rememberedCashSession());
  return writeQueue([...readQueue(), queued]) ? queued : null;
}

export function pendingOfflineCount(): number {
  return readQueue().filter((s) => !s.rejection).length;
}

export function rejectedOfflineSales(): OfflineSale[] {
  return readQueue().filter((s) => s.rejection);
}

export function discardOfflineSale(reference: string): void {
  const queue = readQueue();
  const kept = queue.filter((s) => s.client_reference !== reference);
  if (kept.length !== queue.length) writeQueue(kept);
}

// Failures that say nothing about the sale itself: it waits for the next upload.
export function isRetryable(error: unknown): boolean {
  if (!axios.isAxiosError(error) || !error.response) return true;
  const status = error.response.status;
  return status >= 500 || status === 401 || status === 408 || status === 429;
}

export function uploadBody(sale: OfflineSale): OfflineUpload {
  const { local: _local, rejection: _rejection, ...body } = sale;
  return body;
}

// What one upload learnt: the references sent and the refusals, to be laid on the queue as it is
// when the upload ends.
export interface UploadOutcome {
  sent: Set<string>;
  refused: Map<string, OfflineRejection>;
}

export function applyOutcome(queue: readonly OfflineSale[], outcome: UploadOutcome): OfflineSale[] {
  return queue
    .filter((s) => !outcome.sent.has(s.client_reference))
    .map((s) => {
      const rejection = outcome.refused.get(s.client_reference);
      return rejection ? { ...s, rejection } : s;
    });
}

export async function uploadQueue(
  waiting: readonly OfflineSale[],
  send: (body: OfflineUpload) => Promise<void>,
  now: () => Date = () => new Date(),
): Promise<UploadOutcome> {
  const outcome: UploadOutcome = { sent: new Set(), refused: new Map() };
  for (const sale of waiting) {
    try {
      await send(uploadBody(sale));
      outcome.sent.add(sale.client_reference);
    } catch (error) {
      // No reply: the server is out of reach, and so it is for the sales behind this one.
      if (isNetworkError(error)) break;
      if (isRetryable(error)) continue;
      const status = axios.isAxiosError(error) ? (error.response?.status ?? null) : null;
      outcome.refused.set(sale.client_reference, { message: errorMessage(error), status, at: now().toISOString() });
    }
  }
  return outcome;
}

let running: Promise<FlushResult> | null = null;

async function flushOnce(): Promise<FlushResult> {
  const outcome = await uploadQueue(
    readQueue().filter((s) => !s.rejection),
    postOfflineSale,
  );
  if (outcome.sent.size > 0 || outcome.refused.size > 0) {
    // Read again: a sale queued or discarded meanwhile stays as it is now.
    writeQueue(applyOutcome(readQueue(), outcome));
  }
  return { sent: outcome.sent.size, rejected: outcome.refused.size };
}

export function flushOfflineSales(): Promise<FlushResult> {
  if (running) return running;
  const started = flushOnce().finally(() => {
    if (running === started) running = null;
  });
  running = started;
  return started;
}

function withoutRejection(sale: OfflineSale): OfflineSale {
  const { rejection: _rejection, ...waiting } = sale;
  return waiting;
}

export async function retryOfflineSale(reference: string): Promise<FlushResult> {
  const queue = readQueue();
  if (queue.some((s) => s.client_reference === reference && s.rejection)) {
    writeQueue(queue.map((s) => (s.client_reference === reference ? withoutRejection(s) : s)));
  }
  // An upload that started before read the queue without this sale: the retry takes the next one.
  if (running) await running;
  return flushOfflineSales();
}
