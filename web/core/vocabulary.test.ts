import { describe, expect, it } from 'vitest';
import { badgeOf, labelOf, type BadgeTable, type LabelTable } from './vocabulary';

type Status = 'draft' | 'paid' | 'cancelled';
const LABELS: LabelTable<Status> = { draft: 'Brouillon', paid: 'Payée', cancelled: 'Annulée' };
const BADGES: BadgeTable<Status> = { draft: 'secondary', paid: 'success', cancelled: 'danger' };

describe('vocabulary tables', () => {
  it.each([
    ['paid', 'Payée', 'bg-success-subtle text-success'],
    ['cancelled', 'Annulée', 'bg-danger-subtle text-danger'],
    ['refunded', 'refunded', 'bg-secondary-subtle text-secondary'],
    ['toString', 'toString', 'bg-secondary-subtle text-secondary'],
    ['', '-', 'bg-secondary-subtle text-secondary'],
  ])('%s → %s, %s', (code, label, badge) => {
    expect(labelOf(LABELS, code)).toBe(label);
    expect(badgeOf(BADGES, code)).toBe(badge);
  });
});
