import { AxiosError, AxiosHeaders } from 'axios';
import { describe, expect, it } from 'vitest';
import type { PaymentRequest } from './api';
import { checkOut, type PaymentAsk, CHOOSE_CREDIT_NOTE, CREDIT_NOTE_OFFLINE, INVALID_AMOUNT, isNoSessionRefusal, recordPayment } from './checkoutFlow';
import type { OfflineHandoff, QueuedSale } from './offline';
import { OVERPAYMENT_TEXT, type HeldPayment } from './payments';
import type { Sale } from './records';

const sale = (over: Partial<Sale> = {}): Sale => ({
  id: '7',
  store_id: '1',
  status: 'awaiting_payment',
  channel: 'pos_cashier',
  receipt_number: null,
  invoice_number: null,
  created_at: '2026-01-01T00:00:00Z',
  customer_id: null,
  customer_name: null,
  customer_loyalty_points: null,
  pricing_mode: 'retail',
  discount_amount: '0.00',
  total_amount: '15000.00',
  paid_amount: '0.00',
  balance_due: '15000.00',
  stock_mode: 'immediate',
  fully_delivered: true,
  has_returns: false,
  items: [],
  payments: [],
  ...over,
});

const NO_SESSION = 'Aucune session de caisse ouverte : ouvrez une session pour encaisser.';

function refusedWith(status: number, data: unknown): AxiosError {
  const config = { headers: new AxiosHeaders() };
  return new AxiosError('refusée', 'ERR_BAD_REQUEST', config, null, { status, statusText: '', headers: {}, config, data });
}
const noSession = () => refusedWith(409, { message: NO_SESSION, errors: { json: { cash_session: ['Aucune session de caisse ouverte.'] } } });
const noReply = () => new AxiosError('Network Error', 'ERR_NETWORK', { headers: new AxiosHeaders() });

describe('the refusal for want of an open cash session', () => {
  it.each<[string, unknown, boolean]>([
    ['409 naming the cash session', noSession(), true],
    ['another 409', refusedWith(409, { message: 'Cette vente est clôturée.' }), false],
    ['422 naming the cash session', refusedWith(422, { message: 'x', errors: { json: { cash_session: ['x'] } } }), false],
    ['no reply', noReply(), false],
    ['not an HTTP error', new Error('x'), false],
  ])('%s', (_, error, expected) => {
    expect(isNoSessionRefusal(error)).toBe(expected);
  });
});

describe('recording a payment', () => {
  const posted: PaymentRequest[] = [];
  const replying = (reply: Sale | Error) => async (_: string, body: PaymentRequest) => {
    posted.push(body);
    if (reply instanceof Error) throw reply;
    return reply;
  };

  it.each<[string, PaymentAsk, string]>([
    ['a credit note not chosen', { method: 'credit_note', typed: '5000', creditNoteId: null }, CHOOSE_CREDIT_NOTE],
    ['no amount', { method: 'cash', typed: '', creditNoteId: null }, INVALID_AMOUNT],
    ['a zero amount', { method: 'cash', typed: '0', creditNoteId: null }, INVALID_AMOUNT],
    ['a card over what is due', { method: 'card', typed: '999999', creditNoteId: null }, OVERPAYMENT_TEXT],
  ])('refuses %s before anything is sent', async (_, ask, message) => {
    posted.length = 0;
    const outcome = await recordPayment(sale(), ask, replying(sale()), 'k1');
    expect(outcome).toEqual({ kind: 'refused', refusal: { message, noSession: false } });
    expect(posted).toEqual([]);
  });

  it('sends the amount as typed with its key and the credit note, and gives the server’s sale', async () => {
    posted.length = 0;
    const reply = sale({ paid_amount: '5000.00', balance_due: '10000.00' });
    const outcome = await recordPayment(sale(), { method: 'credit_note', typed: ' 5000 ', creditNoteId: '3' }, replying(reply), 'k1');
    expect(outcome).toEqual({ kind: 'recorded', sale: reply });
    expect(posted).toEqual([{ method: 'credit_note', amount: '5000', idempotency_key: 'k1', external_reference: '3' }]);
  });

  it.each<[string, Error, 'cash' | 'credit_note', unknown]>([
    ['no reply: cash is held on the device', noReply(), 'cash', { kind: 'held', payment: { method: 'cash', amount: '10000', idempotency_key: 'k1' } }],
    ['no reply: a credit note is not held', noReply(), 'credit_note', { kind: 'refused', refusal: { message: CREDIT_NOTE_OFFLINE, noSession: false } }],
    ['no open session', noSession(), 'cash', { kind: 'refused', refusal: { message: NO_SESSION, noSession: true } }],
    ['another refusal', refusedWith(409, { message: 'Cette vente est clôturée.' }), 'cash', { kind: 'refused', refusal: { message: 'Cette vente est clôturée.', noSession: false } }],
  ])('%s', async (_, error, method, expected) => {
    const outcome = await recordPayment(sale(), { method, typed: '10000', creditNoteId: '3' }, replying(error), 'k1');
    expect(outcome).toEqual(expected);
  });
});

describe('checking a sale out', () => {
  const held: HeldPayment[] = [
    { method: 'cash', amount: '10000', idempotency_key: 'a' },
    { method: 'orange_money', amount: '5000', idempotency_key: 'b' },
  ];

  // A server that takes the payments it is given, until `failAt` (the n-th call, 0-based) fails.
  function server(failAt: number | null, failure: () => Error) {
    let paid = 0n;
    let calls = 0;
    const sent: string[] = [];
    const fail = () => {
      const n = calls++;
      if (n === failAt) throw failure();
    };
    return {
      sent,
      post: async (_: string, body: PaymentRequest) => {
        fail();
        sent.push(body.idempotency_key);
        paid += BigInt(body.amount);
        return sale({ paid_amount: paid + '.00', balance_due: 15000n - paid + '.00', payments: [] });
      },
      checkout: async () => {
        fail();
        return sale({ status: 'paid', paid_amount: '15000.00', balance_due: '0.00', receipt_number: 'R1' });
      },
    };
  }

  function queue(stores: boolean) {
    const handed: { sale: Sale; extra: readonly HeldPayment[] }[] = [];
    const offline = {
      enqueueOfflineSale: (s: Sale, extra: readonly HeldPayment[]) => {
        handed.push({ sale: s, extra });
        return stores ? ({ client_reference: 'off-1', invoice_number: 'FCT-1' } as unknown as QueuedSale) : null;
      },
    } as unknown as OfflineHandoff;
    return { handed, offline };
  }

  it('sends the held payments in order, each once, then checks out', async () => {
    const srv = server(null, noReply);
    const steps: string[][] = [];
    const outcome = await checkOut(sale(), held, 'now', {
      ...srv,
      onHeldSent: (remaining) => steps.push(remaining.map((p) => p.idempotency_key)),
    });
    expect(srv.sent).toEqual(['a', 'b']);
    expect(steps).toEqual([['b'], []]);
    expect(outcome).toMatchObject({ kind: 'done', sale: { status: 'paid', receipt_number: 'R1' } });
  });

  it.each<[string, number, () => Error, boolean, unknown]>([
    // No reply after the first held payment: the queue gets the second, with the sale as last known
    // (the server's 10 000 and the held 5 000 on top).
    ['queued with what is still held', 1, noReply, true, { kind: 'queued', extra: ['b'], paid: '15000.00' }],
    ['not stored by the device', 2, noReply, false, { kind: 'notStored', extra: [], paid: '15000.00' }],
    ['refused for want of a session, nothing queued', 2, noSession, true, { kind: 'refused', noSession: true, paid: '15000.00' }],
  ])('%s', async (_, failAt, failure, stores, expected) => {
    const srv = server(failAt, failure);
    const q = queue(stores);
    const outcome = await checkOut(sale(), held, 'later', { ...srv, onHeldSent: () => undefined, offline: q.offline });
    const want = expected as { kind: string; extra?: string[]; paid: string; noSession?: boolean };
    expect(outcome.kind).toBe(want.kind);
    expect(outcome.kind !== 'done' && outcome.sale.paid_amount).toBe(want.paid);
    if (want.kind === 'refused') {
      expect(outcome).toMatchObject({ refusal: { message: NO_SESSION, noSession: true } });
      expect(q.handed).toEqual([]);
    } else {
      expect(q.handed.map((h) => h.extra.map((p) => p.idempotency_key))).toEqual([want.extra]);
    }
  });

  it('keeps the sale when there is no queue to take it', async () => {
    const srv = server(0, noReply);
    const outcome = await checkOut(sale(), [], 'now', { ...srv, onHeldSent: () => undefined });
    expect(outcome).toMatchObject({ kind: 'refused', refusal: { noSession: false } });
  });
});
