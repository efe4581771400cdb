import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import {
  discardOfflineSale,
  enqueueOfflineSale,
  flushOfflineSales,
  isRetryable,
  offlineSaleOf,
  pendingOfflineCount,
  readQueue,
  rejectedOfflineSales,
  retryOfflineSale,
  uploadBody,
} from './queue';
import { rememberCashSession } from './cashSession';
import type { DraftSale, OfflineSale } from './records';
import { answerWith, restoreServer, type Reply } from './testServer';

function draft(id: string, more: Partial<DraftSale> = {}): DraftSale {
  return {
    id,
    store_id: '1',
    channel: 'pos_cashier',
    customer_id: null,
    customer_name: null,
    total_amount: '30000.00',
    balance_due: '0.00',
    items: [{ variant_id: 'v1', label: 'Huile 5 L', quantity: 2, unit_price: '15000.00', line_total: '30000.00' }],
    payments: [],
    ...more,
  };
}

const cash = (amount: string, key: string) => ({ method: 'cash', amount, idempotency_key: key });

beforeEach(() => localStorage.clear());
afterEach(restoreServer);

describe('a sale taken into the queue', () => {
  it('keys each recorded payment apart and keeps the held ones as they were taken', () => {
    const sale = draft('12', {
      payments: [
        { id: '40', method: 'cash', amount: '10000.00' },
        { id: '41', method: 'cash', amount: '5000.00' },
        { id: 'local-k1', method: 'orange_money', amount: '15000.00' },
      ],
    });
    const queued = offlineSaleOf(sale, [{ method: 'orange_money', amount: '15000.00', idempotency_key: 'k1' }], 'later', 'off-x', '3', 'FCT-1', 'now');
    expect(queued.payments).toEqual([cash('10000.00', 'off-x-40'), cash('5000.00', 'off-x-41'), { method: 'orange_money', amount: '15000.00', idempotency_key: 'k1' }]);
    expect(new Set(queued.payments.map((p) => p.idempotency_key)).size).toBe(3);
    expect(queued.pending_payments).toEqual([{ method: 'orange_money', amount: '15000.00', idempotency_key: 'k1' }]);
    expect(queued.local.payments).toEqual(queued.payments.map(({ method, amount }) => ({ method, amount })));
    expect(queued).toMatchObject({ draft_sale_id: '12', delivery: 'later', terminal_id: '3', invoice_number: 'FCT-1' });
  });

  it('invents no payment for an unpaid sale, and sends only the lines that have a variant', () => {
    const sale = draft('12', {
      balance_due: '30000.00',
      items: [
        { variant_id: 'v1', label: 'Huile 5 L', quantity: 1.5, unit_price: '15000.00', line_total: '22500.00' },
        { variant_id: null, label: 'Divers', quantity: 1, unit_price: '7500.00', line_total: '7500.00' },
      ],
    });
    const queued = offlineSaleOf(sale, [], 'now', 'off-x', null, null, 'now');
    expect(queued.payments).toEqual([]);
    expect(queued.pending_payments).toEqual([]);
    expect(queued.items).toEqual([{ variant_id: 'v1', quantity: 1.5 }]);
    expect(queued.local.items.map((i) => i.label)).toEqual(['Huile 5 L', 'Divers']);
  });

  it('numbers the sale from the terminal, or not at all without one', () => {
    const bare = enqueueOfflineSale(draft('1'))!;
    expect(bare).toMatchObject({ terminal_id: null, invoice_number: null, delivery: 'now' });
    expect(bare.client_reference).toMatch(/^off-[0-9a-z]+-[0-9a-f]+$/);
    localStorage.setItem('durnam_terminal', JSON.stringify({ id: '3', code: 'T03', store_id: '1', name: 'x' }));
    const numbered = enqueueOfflineSale(draft('2'))!;
    expect(numbered.terminal_id).toBe('3');
    expect(numbered.invoice_number).toMatch(/^FCT-\d{4}-T03-00001$/);
    expect(readQueue().map((s) => s.draft_sale_id)).toEqual(['1', '2']);
  });

  it('carries the cash session open on the device when it sold, and sends it', () => {
    expect(enqueueOfflineSale(draft('1'))!.cash_session_id).toBeNull();
    rememberCashSession('7');
    const sold = enqueueOfflineSale(draft('2'))!;
    rememberCashSession(null);
    expect(sold.cash_session_id).toBe('7');
    expect(uploadBody(sold)).toMatchObject({ cash_session_id: '7' });
    expect(enqueueOfflineSale(draft('3'))!.cash_session_id).toBeNull();
  });
});

describe('a device that refuses to keep the sale', () => {
  const setItem = Storage.prototype.setItem;
  afterEach(() => {
    Storage.prototype.setItem = setItem;
  });
  // Refuses the writes of the keys given, as a full or blocked storage does.
  const refuse = (keys: string[]) => {
    Storage.prototype.setItem = function (this: Storage, key: string, value: string) {
      if (keys.includes(key)) throw new DOMException('quota', 'QuotaExceededError');
      setItem.call(this, key, value);
    };
  };
  const counter = () => JSON.parse(localStorage.getItem('durnam_invoice_counter') ?? 'null') as { last: number } | null;

  it.each<[string, string[], number]>([
    // The counter is written first: a number the queue then cannot hold stays used, never given twice.
    ['the queue only', ['durnam_offline_sales'], 2],
    ['every write', ['durnam_offline_sales', 'durnam_invoice_counter'], 1],
  ])('answers null and keeps the queue as it was when it refuses %s', (_, keys, last) => {
    localStorage.setItem('durnam_terminal', JSON.stringify({ id: '3', code: 'T03', store_id: '1', name: 'x' }));
    expect(enqueueOfflineSale(draft('1'))?.invoice_number).toMatch(/-00001$/);
    refuse(keys);
    expect(enqueueOfflineSale(draft('2'))).toBeNull();
    expect(readQueue().map((s) => s.draft_sale_id)).toEqual(['1']);
    expect(pendingOfflineCount()).toBe(1);
    expect(counter()?.last).toBe(last);
    Storage.prototype.setItem = setItem;
    const next = enqueueOfflineSale(draft('2'))!;
    expect(next.invoice_number).toMatch(new RegExp(`-0000${last + 1}$`));
    expect(readQueue().map((s) => s.draft_sale_id)).toEqual(['1', '2']);
  });
});

describe('uploading the queue', () => {
  const uploadsOf = (calls: { url: string; body: unknown }[]) =>
    calls.filter((c) => c.url === '/pos/sales/offline').map((c) => (c.body as OfflineSale).draft_sale_id);

  it.each<[string, Reply[], { sent: number; rejected: number }, string[], string[]]>([
    ['each answered', [{ status: 200 }, { status: 409, data: { message: 'Déjà attribué.' } }, { status: 503 }], { sent: 1, rejected: 1 }, ['2', '3'], ['2']],
    ['the first without a reply', ['no reply', { status: 200 }, { status: 200 }], { sent: 0, rejected: 0 }, ['1', '2', '3'], []],
    ['a reply lost in the middle', [{ status: 200 }, 'no reply', { status: 200 }], { sent: 1, rejected: 0 }, ['2', '3'], []],
    ['expired session, time-out, throttle', [{ status: 401 }, { status: 408 }, { status: 429 }], { sent: 0, rejected: 0 }, ['1', '2', '3'], []],
    ['bad input and a forbidden terminal', [{ status: 422, data: { message: 'Il reste 5 GNF à payer.' } }, { status: 403 }, { status: 200 }], { sent: 1, rejected: 2 }, ['1', '2'], ['1', '2']],
  ])('with %s', async (_, replies, result, left, refused) => {
    for (const id of ['1', '2', '3']) enqueueOfflineSale(draft(id));
    let n = 0;
    const calls = answerWith(() => replies[n++]);
    expect(await flushOfflineSales()).toEqual(result);
    expect(uploadsOf(calls)).toEqual(['1', '2', '3'].slice(0, replies.indexOf('no reply') + 1 || 3));
    expect(readQueue().map((s) => s.draft_sale_id)).toEqual(left);
    expect(rejectedOfflineSales().map((s) => s.draft_sale_id)).toEqual(refused);
    expect(pendingOfflineCount()).toBe(left.length - refused.length);
  });

  it('keeps the refusal with its message and status, and leaves local data out of the upload', async () => {
    enqueueOfflineSale(draft('1'));
    const calls = answerWith(() => ({ status: 409, data: { message: 'La vente 12 a été annulée.' } }));
    await flushOfflineSales();
    const [refused] = rejectedOfflineSales();
    expect(refused.rejection).toMatchObject({ message: 'La vente 12 a été annulée.', status: 409 });
    expect(Number.isNaN(Date.parse(refused.rejection!.at))).toBe(false);
    expect(Object.keys(calls[0].body as object)).not.toContain('local');
    // Refused sales are not sent again until someone asks.
    await flushOfflineSales();
    expect(calls).toHaveLength(1);
  });

  it('sends each sale once when uploads overlap, and keeps what changed meanwhile', async () => {
    enqueueOfflineSale(draft('1'));
    enqueueOfflineSale(draft('2'));
    const gate: { open?: () => void } = {};
    const opened = new Promise<void>((r) => (gate.open = r));
    const calls = answerWith(async () => {
      await opened;
      return { status: 200 };
    });
    const first = flushOfflineSales();
    const second = flushOfflineSales();
    // While the upload runs: a new sale is queued and a waiting one is discarded.
    enqueueOfflineSale(draft('3'));
    discardOfflineSale(readQueue()[1].client_reference);
    gate.open!();
    expect(await first).toEqual({ sent: 2, rejected: 0 });
    expect(await second).toEqual({ sent: 2, rejected: 0 });
    expect(uploadsOf(calls)).toEqual(['1', '2']);
    expect(readQueue().map((s) => s.draft_sale_id)).toEqual(['3']);
  });

  it('sends a refused sale again on retry, and forgets a discarded one for good', async () => {
    enqueueOfflineSale(draft('1'));
    enqueueOfflineSale(draft('2'));
    answerWith(() => ({ status: 403, data: { message: 'Ce terminal est désactivé.' } }));
    await flushOfflineSales();
    const [a, b] = rejectedOfflineSales();
    const calls = answerWith(() => ({ status: 200 }));
    expect(await retryOfflineSale(a.client_reference)).toEqual({ sent: 1, rejected: 0 });
    expect(uploadsOf(calls)).toEqual(['1']);
    discardOfflineSale(b.client_reference);
    expect(readQueue()).toEqual([]);
  });

  it('tells apart the failures worth another try', () => {
    const http = (status: number) => Object.assign(new Error('x'), { isAxiosError: true, response: { status } });
    expect([500, 503, 401, 408, 429].map((s) => isRetryable(http(s)))).toEqual([true, true, true, true, true]);
    expect([400, 403, 404, 409, 422].map((s) => isRetryable(http(s)))).toEqual([false, false, false, false, false]);
    expect(isRetryable(new TypeError('boom'))).toBe(true);
  });

  it('reads an unreadable queue as empty', () => {
    localStorage.setItem('durnam_offline_sales', '{"pas":"une liste"}');
    expect(pendingOfflineCount()).toBe(0);
    localStorage.setItem('durnam_offline_sales', '[{"client_reference":1}, null]');
    expect(readQueue()).toEqual([]);
  });
});
