// The money side of the register that needs no screen: payment keys, the local mirror of a held
// payment, the change, the quick cash amounts, and the held payments kept on the device per sale.
import { compareMoney, moneyText, parseMoney, ZERO, type Money } from '../core/money';
import { readDevice, removeDevice, writeDevice } from '../core/storage';
import type { PaymentMethod, Sale } from './records';

export interface HeldPayment {
  method: PaymentMethod;
  amount: string;
  idempotency_key: string;
}

export const PAYMENT_METHODS: readonly PaymentMethod[] = [
  'cash',
  'orange_money',
  'mtn_momo',
  'credit',
  'card',
  'credit_note',
];

export const PAYMENT_METHOD_ICONS: Record<PaymentMethod, string> = {
  cash: 'ri-money-dollar-circle-line',
  orange_money: 'ri-smartphone-line',
  mtn_momo: 'ri-smartphone-line',
  card: 'ri-bank-card-line',
  credit: 'ri-time-line',
  credit_note: 'ri-coupon-line',
  web_shop: 'ri-global-line',
};

export const QUICK_CASH_AMOUNTS: readonly number[] = [5000, 10000, 20000, 50000, 100000];

export function makeIdempotencyKey(now: number = Date.now(), random: number = Math.random()): string {
  const fraction = random.toString(36).split('.')[1] ?? '0';
  return now.toString(36) + '-' + fraction;
}

const money = (text: string | null | undefined): Money => parseMoney(text) ?? ZERO;
const maxMoney = (a: Money, b: Money): Money => (a > b ? a : b);

export function applyPaymentLocally(sale: Sale, held: HeldPayment): Sale {
  const paid = money(sale.paid_amount) + money(held.amount);
  return {
    ...sale,
    payments: [
      ...sale.payments,
      {
        id: 'local-' + held.idempotency_key,
        method: held.method,
        amount: held.amount,
        status: 'confirmed',
        external_reference: null,
      },
    ],
    paid_amount: moneyText(paid),
    balance_due: moneyText(maxMoney(ZERO, money(sale.total_amount) - paid)),
    status: sale.status === 'draft' ? 'awaiting_payment' : sale.status,
  };
}

export function applyHeld(sale: Sale, held: readonly HeldPayment[]): Sale {
  return held.reduce(applyPaymentLocally, sale);
}

// The amount that goes to the server, as typed: cash may exceed what is due (the cashier gives the
// change back), the other methods may not (see overpaymentRefusal). Null when it is no amount.
export function amountToRecord(typed: string): string | null {
  const amount = parseMoney(typed);
  if (amount === null || amount <= ZERO) return null;
  return typed.trim();
}

export const OVERPAYMENT_TEXT = 'Le montant dépasse le reste à payer : seules les espèces permettent de rendre la monnaie.';

// Why an amount is refused before it is sent, in the server's own words: only cash may exceed what
// is due. Checked here too so that a payment held offline is refused the same way.
export function overpaymentRefusal(method: PaymentMethod, typed: string, balanceDue: string): string | null {
  const amount = parseMoney(typed);
  const due = money(balanceDue);
  if (method === 'cash' || amount === null || due <= ZERO) return null;
  return compareMoney(amount, due) > 0 ? OVERPAYMENT_TEXT : null;
}

// A wire amount put into a field: whole francs lose their ".00" ("2375.00" shows as 2 375).
export function fieldAmount(wire: string): string {
  return wire.replace(/\.0+$/, '');
}

// Change on a cash amount typed against the balance due; zero when nothing is to be given back.
export function changeFor(typed: string, balanceDue: string): Money {
  const amount = parseMoney(typed);
  if (amount === null) return ZERO;
  return maxMoney(ZERO, amount - money(balanceDue));
}

export function changeAfterPayment(sale: Pick<Sale, 'paid_amount' | 'total_amount'>): Money {
  return maxMoney(ZERO, money(sale.paid_amount) - money(sale.total_amount));
}

export function quickCashAmounts(balanceDue: string): number[] {
  const due = money(balanceDue);
  return QUICK_CASH_AMOUNTS.filter((a) => BigInt(a) * 100n >= due);
}

export function quickLabel(amount: number): string {
  return amount / 1000 + 'k';
}

// ---- held payments on the device ----

export const HELD_PAYMENTS_PREFIX = 'zelko.pos.heldPayments.';

const METHODS = new Set<string>(PAYMENT_METHODS);

function isHeld(value: unknown): value is HeldPayment {
  if (!value || typeof value !== 'object') return false;
  const v = value as Record<string, unknown>;
  return (
    typeof v.method === 'string' &&
    METHODS.has(v.method) &&
    v.method !== 'credit_note' &&
    typeof v.amount === 'string' &&
    parseMoney(v.amount) !== null &&
    typeof v.idempotency_key === 'string' &&
    v.idempotency_key !== ''
  );
}

// The payments collected on a sale and not yet acknowledged by the server; an entry that cannot
// be read is left out rather than sent with a guessed amount.
export function readHeldPayments(saleId: string): HeldPayment[] {
  const text = readDevice(HELD_PAYMENTS_PREFIX + saleId);
  if (!text) return [];
  try {
    const list: unknown = JSON.parse(text);
    return Array.isArray(list) ? list.filter(isHeld) : [];
  } catch {
    return [];
  }
}

// False when the device did not keep them: the register then warns that a reload would lose them.
export function writeHeldPayments(saleId: string, held: readonly HeldPayment[]): boolean {
  if (held.length === 0) {
    removeDevice(HELD_PAYMENTS_PREFIX + saleId);
    return true;
  }
  return writeDevice(HELD_PAYMENTS_PREFIX + saleId, JSON.stringify(held));
}
