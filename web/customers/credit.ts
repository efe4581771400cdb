// The credit account's cards apart from the screens: payable documents, the allocation of a
// repayment, the ledger's shown amounts and document match, the bodies sent. Money through
// core/money (exact hundredths), never floats.
import { amountInputText, compareMoney, moneyText, parseMoney, sumMoney, ZERO, type Money } from '../core/money';
import type {
  CustomerAdjustment,
  CustomerDeposit,
  CustomerLedgerEntry,
  CustomerRepayment,
  CustomerWithdrawal,
  RepaymentAllocation,
  SettlementDocument,
} from './records';

const moneyOr0 = (text: string | null | undefined): Money => parseMoney(text?.trim() ?? null) ?? ZERO;

// ---- repayments ---------------------------------------------------------------------------

// Not an "other" document, something still due; oldest first by the issue date's text, a missing
// date first.
export function payableDocuments(documents: readonly SettlementDocument[]): SettlementDocument[] {
  return documents
    .filter((d) => !d.key.startsWith('other:') && moneyOr0(d.outstanding) > ZERO)
    .sort((a, b) => {
      const x = a.issued_at ?? '';
      const y = b.issued_at ?? '';
      return x < y ? -1 : x > y ? 1 : 0;
    });
}

// The ticked documents in tick order, each with the amount typed for it.
export type Ticks = readonly (readonly [key: string, amount: string])[];

export function allocatedSum(ticks: Ticks): Money {
  return sumMoney(ticks, ([, amount]) => moneyOr0(amount));
}

// The red line: something allocated and the amount below it.
export function amountBelowAllocated(amount: string, ticks: Ticks): boolean {
  const allocated = allocatedSum(ticks);
  return allocated > ZERO && compareMoney(moneyOr0(amount), allocated) < 0;
}

// What is left for the pool, never below 0.
export function unallocated(amount: string, ticks: Ticks): Money {
  const left = moneyOr0(amount) - allocatedSum(ticks);
  return left > ZERO ? left : ZERO;
}

// The amount field after a tick, an untick or a typed document amount.
export function amountAfterTicks(ticks: Ticks): string {
  const sum = allocatedSum(ticks);
  return sum > ZERO ? amountInputText(moneyText(sum)) : '';
}

export function tick(ticks: Ticks, document: SettlementDocument, on: boolean): Ticks {
  const rest = ticks.filter(([key]) => key !== document.key);
  return on ? [...rest, [document.key, amountInputText(document.outstanding)]] : rest;
}

export function tickAll(payable: readonly SettlementDocument[]): Ticks {
  return payable.map((d) => [d.key, amountInputText(d.outstanding)] as const);
}

export function setTickAmount(ticks: Ticks, key: string, amount: string): Ticks {
  return ticks.map(([k, a]) => (k === key ? ([k, amount] as const) : ([k, a] as const)));
}

// The documents ticked with an amount above 0, in tick order, each key split at its first colon.
export function allocationsOf(ticks: Ticks): RepaymentAllocation[] {
  const out: RepaymentAllocation[] = [];
  for (const [key, amount] of ticks) {
    if (moneyOr0(amount) <= ZERO) continue;
    const colon = key.indexOf(':');
    const kind = colon < 0 ? key : key.slice(0, colon);
    const id = colon < 0 ? '' : key.slice(colon + 1);
    out.push({
      sale_id: kind === 'sale' ? id : null,
      sales_order_id: kind === 'order' ? id : null,
      sales_order_invoice_id: kind === 'oinv' ? id : null,
      amount,
    });
  }
  return out;
}

export interface RepaymentFields {
  amount: string;
  note: string;
  accountId: string;
  projectId: string;
}

export const EMPTY_REPAYMENT: RepaymentFields = { amount: '', note: '', accountId: '', projectId: '' };

export function repaymentBody(f: RepaymentFields, ticks: Ticks): CustomerRepayment {
  const body: CustomerRepayment = {
    amount: f.amount,
    account_id: f.accountId || null,
    project_id: f.projectId || null,
    allocations: allocationsOf(ticks),
  };
  if (f.note !== '') body.note = f.note;
  if (f.accountId) body.method = 'cash';
  return body;
}

// The ticks from a `pay` address: the payable document named alone at its full amount, or none.
export function preTicked(payable: readonly SettlementDocument[], key: string): Ticks {
  const found = payable.find((d) => d.key === key);
  return found ? [[found.key, amountInputText(found.outstanding)]] : [];
}

// ---- the ledger ---------------------------------------------------------------------------

export const CUSTOMER_LEDGER_ENTRY_LABELS: Record<string, string> = {
  charge: 'Achat / livraison à crédit',
  repayment: 'Remboursement',
  adjustment: 'Ajustement',
  deposit: 'Acompte versé',
  withdrawal: "Retrait d'avoir",
  refund: 'Remboursement (réajustement)',
  earn: 'Points gagnés',
  redeem: 'Points utilisés',
};

export const CUSTOMER_LEDGER_ENTRY_BADGES: Record<string, string> = {
  charge: 'bg-danger-subtle text-danger',
  repayment: 'bg-success-subtle text-success',
  adjustment: 'bg-secondary-subtle text-secondary',
  deposit: 'bg-info-subtle text-info',
  withdrawal: 'bg-warning-subtle text-warning',
  refund: 'bg-info-subtle text-info',
  earn: 'bg-success-subtle text-success',
  redeem: 'bg-warning-subtle text-warning',
};

export function entryBadge(type: string): { label: string; className: string } {
  const known = Object.prototype.hasOwnProperty.call(CUSTOMER_LEDGER_ENTRY_LABELS, type);
  return {
    label: known ? CUSTOMER_LEDGER_ENTRY_LABELS[type] : type,
    className: 'badge ' + (known ? CUSTOMER_LEDGER_ENTRY_BADGES[type] : 'bg-secondary-subtle text-secondary'),
  };
}

// How a row's amount shows: `out` through OutAmount, else plain with `plus` before it.
export interface ShownAmount {
  value: string;
  out: boolean;
  plus: boolean;
}

// Entries newest first: an adjustment shows the change it made (its balance less the one before it,
// the next row, 0 past the last).
export function shownAmount(entries: readonly CustomerLedgerEntry[], index: number): ShownAmount {
  const e = entries[index];
  if (e.entry_type === 'adjustment') {
    const before = index + 1 < entries.length ? moneyOr0(entries[index + 1].balance_after) : ZERO;
    const change = moneyOr0(e.balance_after) - before;
    return { value: moneyText(change), out: false, plus: change > ZERO };
  }
  if (e.entry_type === 'withdrawal' || e.entry_type === 'refund') return { value: e.amount, out: true, plus: false };
  return { value: e.amount, out: false, plus: false };
}

// The document of a charge: by order invoice, else by sale or by order (one without an order
// invoice), the first in the list's order; an identifier that is null never matches.
export function matchDocument(
  entry: CustomerLedgerEntry,
  documents: readonly SettlementDocument[],
): SettlementDocument | undefined {
  return documentMatcher(documents)(entry);
}

// The same match for a whole ledger: the documents indexed once, not searched at each of its
// thousands of charges.
export function documentMatcher(
  documents: readonly SettlementDocument[],
): (entry: CustomerLedgerEntry) => SettlementDocument | undefined {
  const byInvoice = new Map<string, number>();
  const bySale = new Map<string, number>();
  const byOrder = new Map<string, number>();
  const first = (index: Map<string, number>, id: string | null, at: number) => {
    if (id !== null && !index.has(id)) index.set(id, at);
  };
  documents.forEach((d, at) => {
    first(byInvoice, d.sales_order_invoice_id, at);
    first(bySale, d.sale_id, at);
    if (d.sales_order_invoice_id === null) first(byOrder, d.sales_order_id, at);
  });
  return (entry) => {
    if (entry.sales_order_invoice_id !== null) {
      const at = byInvoice.get(entry.sales_order_invoice_id);
      return at === undefined ? undefined : documents[at];
    }
    const sale = entry.sale_id === null ? undefined : bySale.get(entry.sale_id);
    const order = entry.sales_order_id === null ? undefined : byOrder.get(entry.sales_order_id);
    const at = sale === undefined ? order : order === undefined ? sale : Math.min(sale, order);
    return at === undefined ? undefined : documents[at];
  };
}

// ---- deposits, withdrawals, adjustments ----------------------------------------------------

// The credit the customer holds: the opposite of the balance, at least 0.
export function heldCredit(balance: string): Money {
  const held = ZERO - moneyOr0(balance);
  return held > ZERO ? held : ZERO;
}

export type MoneyOperation = 'deposit' | 'withdrawal';

export interface DepositFields {
  operation: MoneyOperation;
  amount: string;
  accountId: string;
  projectId: string;
}

export const EMPTY_DEPOSIT: DepositFields = { operation: 'deposit', amount: '', accountId: '', projectId: '' };

export function depositBody(f: DepositFields): CustomerDeposit {
  return { amount: f.amount, account_id: f.accountId || null, method: 'cash', project_id: f.projectId || null };
}

// A withdrawal never sends a sub-account, even one chosen before switching the operation.
export function withdrawalBody(f: DepositFields): CustomerWithdrawal {
  return { amount: f.amount, account_id: f.accountId || null, method: 'cash' };
}

export interface AdjustmentFields {
  delta: string;
  note: string;
}

export const EMPTY_ADJUSTMENT: AdjustmentFields = { delta: '', note: '' };

export function canAdjust(f: AdjustmentFields): boolean {
  const delta = parseMoney(f.delta.trim());
  return f.delta.trim() !== '' && delta !== null && delta !== ZERO && f.note.trim() !== '';
}

export function adjustmentBody(f: AdjustmentFields): CustomerAdjustment {
  return { delta: f.delta, note: f.note.trim() };
}
