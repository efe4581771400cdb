// The register's money steps without the screen: recording a payment, and checking a sale out
// with the payments held on the device, handing it to the offline queue when the server gives no
// reply. Each step says what happened; the register only shows it.
import axios from 'axios';
import { errorMessage, isNetworkError, type ApiErrorBody } from '../core/api';
import type { PaymentRequest } from './api';
import type { OfflineHandoff, QueuedSale } from './offline';
import { amountToRecord, applyHeld, overpaymentRefusal, type HeldPayment } from './payments';
import type { DeliveryChoice, PaymentMethod, Sale } from './records';

export const CREDIT_NOTE_OFFLINE = 'Un avoir doit être vérifié par le serveur : indisponible hors-ligne.';
export const CHOOSE_CREDIT_NOTE = "Choisissez l'avoir à utiliser.";
export const INVALID_AMOUNT = 'Montant invalide.';

// The server's refusal of a payment or a checkout by a cashier with no open cash session.
export function isNoSessionRefusal(error: unknown): boolean {
  if (!axios.isAxiosError(error) || error.response?.status !== 409) return false;
  const fields = (error.response.data as ApiErrorBody | undefined)?.errors?.json;
  return typeof fields === 'object' && fields !== null && 'cash_session' in fields;
}

// A refusal the register shows; `noSession` when opening a cash session is the way on.
export interface Refusal {
  message: string;
  noSession: boolean;
}

const refusalOf = (error: unknown): Refusal => ({ message: errorMessage(error), noSession: isNoSessionRefusal(error) });

export interface PaymentAsk {
  method: PaymentMethod;
  typed: string;
  creditNoteId: string | null;
}

export type PaymentOutcome =
  | { kind: 'recorded'; sale: Sale }
  // No reply: the payment is kept on the device, to go with the checkout.
  | { kind: 'held'; payment: HeldPayment }
  | { kind: 'refused'; refusal: Refusal };

export async function recordPayment(
  current: Sale,
  ask: PaymentAsk,
  post: (saleId: string, body: PaymentRequest) => Promise<Sale>,
  key: string,
): Promise<PaymentOutcome> {
  const refuse = (message: string): PaymentOutcome => ({ kind: 'refused', refusal: { message, noSession: false } });
  if (ask.method === 'credit_note' && !ask.creditNoteId) return refuse(CHOOSE_CREDIT_NOTE);
  const amount = amountToRecord(ask.typed);
  if (amount === null) return refuse(INVALID_AMOUNT);
  const over = overpaymentRefusal(ask.method, ask.typed, current.balance_due);
  if (over) return refuse(over);
  const body: PaymentRequest = { method: ask.method, amount, idempotency_key: key };
  if (ask.method === 'credit_note' && ask.creditNoteId) body.external_reference = ask.creditNoteId;
  try {
    return { kind: 'recorded', sale: await post(current.id, body) };
  } catch (e) {
    if (!isNetworkError(e)) return { kind: 'refused', refusal: refusalOf(e) };
    // A credit note is checked by the server only: nothing is held for it.
    if (ask.method === 'credit_note') return refuse(CREDIT_NOTE_OFFLINE);
    return { kind: 'held', payment: { method: ask.method, amount, idempotency_key: key } };
  }
}

export interface CheckoutCalls {
  post: (saleId: string, body: PaymentRequest) => Promise<Sale>;
  checkout: (saleId: string, delivery: DeliveryChoice) => Promise<Sale>;
  // After each held payment the server took: what is still held, and the sale with it on top.
  onHeldSent: (remaining: HeldPayment[], sale: Sale) => void;
  offline?: OfflineHandoff;
}

export type CheckoutOutcome =
  | { kind: 'done'; sale: Sale }
  | { kind: 'queued'; queued: QueuedSale; sale: Sale }
  // The server gave no reply and the device could not keep the sale: the cart stays.
  | { kind: 'notStored'; sale: Sale }
  | { kind: 'refused'; refusal: Refusal; sale: Sale };

export async function checkOut(
  start: Sale,
  held: readonly HeldPayment[],
  delivery: DeliveryChoice,
  calls: CheckoutCalls,
): Promise<CheckoutOutcome> {
  const work = [...held];
  let lastKnown = start;
  try {
    // Held payments go first, in the order taken, each with its own key: a payment the server
    // already has is answered as it stands and never recorded twice.
    while (work.length > 0) {
      const reply = await calls.post(start.id, { ...work[0] });
      work.shift();
      lastKnown = applyHeld(reply, work);
      calls.onHeldSent([...work], lastKnown);
    }
    return { kind: 'done', sale: await calls.checkout(start.id, delivery) };
  } catch (e) {
    if (!isNetworkError(e) || !calls.offline) return { kind: 'refused', refusal: refusalOf(e), sale: lastKnown };
    const queued = calls.offline.enqueueOfflineSale(lastKnown, [...work], delivery);
    return queued ? { kind: 'queued', queued, sale: lastKnown } : { kind: 'notStored', sale: lastKnown };
  }
}
