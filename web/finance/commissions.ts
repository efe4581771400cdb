// The commissions to pay, grouped per beneficiary, and what a third party still has to receive.
import { parseMoney, sumMoney, ZERO, type Money } from '../core/money';
import type { BeneficiaryType, CommissionEntry } from './records';

export interface BeneficiaryGroup {
  key: string;
  type: BeneficiaryType;
  id: string;
  name: string;
  entryIds: string[];
  total: Money;
}

const amountOf = (entry: CommissionEntry) => parseMoney(entry.amount) ?? ZERO;

// One group per type and identifier, in the order of their first entry, named after that entry.
export function beneficiaryGroups(entries: readonly CommissionEntry[]): BeneficiaryGroup[] {
  const groups = new Map<string, BeneficiaryGroup>();
  for (const entry of entries) {
    const type: BeneficiaryType = entry.employee_id ? 'employee' : 'third_party';
    const id = entry.employee_id || entry.third_party_id || '';
    const key = type + ':' + id;
    let group = groups.get(key);
    if (!group) {
      group = { key, type, id, name: entry.beneficiary_name, entryIds: [], total: ZERO };
      groups.set(key, group);
    }
    group.entryIds.push(entry.id);
    group.total += amountOf(entry);
  }
  return [...groups.values()];
}

// The commissions of one third party in one status.
export function partyCommissions(entries: readonly CommissionEntry[], partyId: string, status = 'payable'): CommissionEntry[] {
  return entries.filter((e) => e.third_party_id === partyId && e.status === status);
}

export const commissionsTotal = (entries: readonly CommissionEntry[]) => sumMoney(entries, amountOf);

export const payoutNote = (type: BeneficiaryType) =>
  type === 'employee' ? 'Versement direct depuis la trésorerie (hors bulletin de paie).' : 'Sortie de trésorerie + écriture au relevé du tiers.';
