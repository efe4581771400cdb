// The loyalty screens' rules: the loyal customers, their tiles, a points value, the movement labels.
import { ZERO, type Money } from '../core/money';
import type { Customer } from './records';

// 50 GNF a point, in hundredths, until the company's value is read or when it cannot be.
export const DEFAULT_POINT_VALUE: Money = 5000n;

export const HISTORY_SHOWN = 8;

// Points are whole numbers; their value stays exact in hundredths.
export function pointsValue(points: number, pointValue: Money): Money {
  return Number.isSafeInteger(points) ? BigInt(points) * pointValue : ZERO;
}

export function loyalCustomers(rows: readonly Customer[]): Customer[] {
  return rows.filter((c) => c.loyalty_points > 0);
}

export interface LoyaltyTiles {
  customers: number;
  points: number;
  value: Money;
}

export function loyaltyTiles(loyal: readonly Customer[], pointValue: Money): LoyaltyTiles {
  const points = loyal.reduce((sum, c) => sum + c.loyalty_points, 0);
  return { customers: loyal.length, points, value: pointsValue(points, pointValue) };
}

export function loyaltySearchText(c: Customer): string {
  return [c.code ?? '', c.full_name, c.phone].join(' ');
}

// "+30" for points earned, "-20" for points used.
export function signedPoints(points: number): string {
  return points > 0 ? `+${points}` : String(points);
}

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

// A type outside the tables shows itself in grey.
export function ledgerBadge(type: string): { label: string; className: string } {
  const known = Object.hasOwn(CUSTOMER_LEDGER_ENTRY_LABELS, type);
  return {
    label: known ? CUSTOMER_LEDGER_ENTRY_LABELS[type] : type,
    className: 'badge ' + (known ? CUSTOMER_LEDGER_ENTRY_BADGES[type] : 'bg-secondary-subtle text-secondary'),
  };
}
