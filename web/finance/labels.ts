// The French labels of the finance codes. Every table is in the order of the selection lists; a
// code the client does not know is shown as itself.
import type {
  BeneficiaryType,
  CollectedMethod,
  CommissionStatus,
  ExpenseMethod,
  SettledIn,
  ThirdPartyEffect,
  ThirdPartyKind,
  TreasuryAccountKind,
} from './records';

export const TREASURY_ACCOUNT_KIND_LABELS: Readonly<Record<TreasuryAccountKind, string>> = {
  cash: 'Caisse espèces',
  mobile_money: 'Mobile money',
  bank: 'Banque',
  fx_vault: 'Coffre devises',
  other: 'Autre',
};

export const THIRD_PARTY_KIND_LABELS: Readonly<Record<ThirdPartyKind, string>> = {
  om_agent: 'Agent OM / MoMo',
  money_changer: 'Cambiste',
  introducer: "Apporteur d'affaires",
  other: 'Autre',
};

export const LEDGER_PIECE_TYPE_LABELS: Readonly<Record<string, string>> = {
  sale: 'Vente',
  expense: 'Dépense',
  transfer: 'Virement',
  third_party_movement: 'Mouvement tiers',
  manual: 'Écriture manuelle',
  opening: 'Ouverture',
  third_party_settlement: 'Règlement tiers',
  agent_swap: 'Opération agent',
  supplier_payment: 'Règlement fournisseur',
  customer_deposit: 'Acompte client',
  customer_withdrawal: 'Retrait client',
  fx_deal: 'Opération de change',
  payroll: 'Paie',
  commission: 'Commission',
  credit_note: 'Avoir',
};

// The automatic collection an account may take, as the account forms offer it ('' is none).
export const COLLECTED_METHOD_LABELS: Readonly<Record<'' | CollectedMethod, string>> = {
  '': '— aucun —',
  cash: 'Espèces (caisse POS)',
  orange_money: 'Orange Money',
  mtn_momo: 'MTN MoMo',
  card: 'Carte',
};

export const THIRD_PARTY_EFFECT_LABELS: Readonly<Record<ThirdPartyEffect, string>> = {
  settlement: 'Apurement — réduit ce que le tiers doit (ou augmente ce que vous lui devez)',
  charge: 'Nouvelle dette — augmente ce que le tiers doit (ou réduit ce que vous lui devez)',
  adjustment: 'Ajustement',
  none: 'Aucun',
};

export const SETTLED_IN_LABELS: Readonly<Record<SettledIn, string>> = {
  cash: 'Espèces',
  bank: 'Banque',
  emoney: 'Mobile money',
  goods: 'Marchandise',
  other: 'Autre',
};

export const EXPENSE_METHOD_LABELS: Readonly<Record<ExpenseMethod, string>> = {
  cash: 'Espèces',
  bank: 'Banque',
  emoney: 'Mobile money',
  cheque: 'Chèque',
  other: 'Autre',
};

export const COMMISSION_STATUS_LABELS: Readonly<Record<CommissionStatus, string>> = {
  payable: 'à payer',
  paid: 'payée',
  cancelled: 'annulée',
};

export const BENEFICIARY_TYPE_LABELS: Readonly<Record<BeneficiaryType, string>> = {
  employee: 'employé',
  third_party: 'tiers',
};

// The label of a code in its table, or the code itself.
export function labelOf(table: Readonly<Record<string, string>>, code: string | null | undefined): string {
  if (code === null || code === undefined) return '';
  return Object.prototype.hasOwnProperty.call(table, code) ? table[code] : code;
}

// How the third-parties list names an entry's type (anything it does not know is an adjustment)...
export function statementEntryType(type: string): string {
  return type === 'charge' ? 'Dette' : type === 'settlement' ? 'Règlement' : 'Ajustement';
}

// ...and how the third party's own page names it.
export function pageEntryType(type: string): string {
  return labelOf({ charge: 'Facturation', settlement: 'Règlement', adjustment: 'Ajustement' }, type);
}
