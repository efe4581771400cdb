// Payroll's wire records and vocabularies, with the server's field names.
import { badgeClass, type Tone } from '../core/format';

export type ContractType = 'cdi' | 'cdd' | 'journalier' | 'stage' | 'autre';
export type SalaryPayMethod = 'cash' | 'orange_money' | 'mtn_momo' | 'bank';
export type RubricKind = 'allowance' | 'deduction' | 'employer_charge';
export type PayrollRunStatus = 'draft' | 'partially_paid' | 'paid' | 'cancelled';
export type AdvanceStatus = 'outstanding' | 'deducted' | 'cancelled';

export interface Employee {
  id: string;
  name: string;
  matricule?: string | null;
  role_label?: string | null;
  phone?: string | null;
  contract_type: ContractType | (string & {});
  cnss_number?: string | null;
  base_salary: string;
  daily_rate: string;
  pay_method: SalaryPayMethod | (string & {});
  pay_details?: string | null;
  store_id?: string | null;
  user_id?: string | null;
  is_active: boolean;
  hire_date?: string | null;
}

export interface PayRubric {
  id: string;
  code: string;
  label: string;
  kind: RubricKind | (string & {});
  default_amount: string;
  is_percent: boolean;
  is_active: boolean;
}

export interface EmployeeRubric {
  id: string;
  rubric_id: string;
  rubric_label: string;
  rubric_kind: RubricKind | (string & {});
  amount: string | null;
  is_percent: boolean;
}

export interface Bonus {
  id: string;
  employee_id: string;
  bonus_date: string;
  amount: string;
  reason?: string | null;
  source_type?: string | null;
  payroll_item_id?: string | null;
}

export interface BonusBalance {
  unpaid_total?: string;
  unpaid_count?: number;
  paid_total?: string;
  paid_count?: number;
}

export interface Attendance {
  id: string;
  employee_id: string;
  work_date: string;
  days: string;
  rate: string;
  note?: string | null;
  payroll_item_id?: string | null;
}

export interface Advance {
  id: string;
  employee_id: string;
  advance_date: string;
  amount: string;
  reason?: string | null;
  account_id?: string | null;
  status: AdvanceStatus | (string & {});
}

export interface PayrollItem {
  id: string;
  employee_name: string;
  base: string;
  allowances_total: string;
  bonuses_total: string;
  deductions_total: string;
  advances_deducted: string;
  net_paid: string;
  pay_method: SalaryPayMethod | (string & {});
  status: string;
}

export interface PayrollRun {
  id: string;
  period: string;
  store_id?: string | null;
  status: PayrollRunStatus | (string & {});
  total_net: string;
  total_paid: string;
  items: PayrollItem[];
}

export interface PayslipLine {
  kind: string;
  label: string;
  amount: string;
}

export interface Payslip {
  id: string;
  period: string;
  base: string;
  bonuses_total: string;
  net_paid: string;
  status: string;
  paid_at?: string | null;
  run_status: string;
  lines: PayslipLine[];
}

export interface TreasuryAccount {
  id: string;
  name: string;
}

export interface PayrollUser {
  id: string;
  full_name: string;
  employee_id?: string | null;
}

export interface NamedStore {
  id: string;
  name: string;
}

export interface Choice {
  v: string;
  l: string;
}

export const CONTRACTS: readonly Choice[] = [
  { v: 'cdi', l: 'CDI' },
  { v: 'cdd', l: 'CDD' },
  { v: 'journalier', l: 'Journalier' },
  { v: 'stage', l: 'Stage' },
  { v: 'autre', l: 'Autre' },
];

export const PAY_METHODS: readonly Choice[] = [
  { v: 'cash', l: 'Espèces' },
  { v: 'orange_money', l: 'Orange Money' },
  { v: 'mtn_momo', l: 'MTN MoMo' },
  { v: 'bank', l: 'Virement bancaire' },
];

export const RUBRIC_KIND_LABELS: Record<RubricKind, string> = {
  allowance: 'Indemnité',
  deduction: 'Retenue',
  employer_charge: 'Charge patronale',
};

export const PAYROLL_RUN_STATUS_LABELS: Record<PayrollRunStatus, string> = {
  draft: 'Préparé',
  partially_paid: 'Partiel',
  paid: 'Payé',
  cancelled: 'Annulé',
};

export const PAYROLL_RUN_STATUS_BADGES: Record<PayrollRunStatus, Tone> = {
  draft: 'warning',
  partially_paid: 'info',
  paid: 'success',
  cancelled: 'secondary',
};

export const PAYSLIP_RUN_STATUS_LABELS: Record<PayrollRunStatus, string> = {
  draft: 'brouillon',
  partially_paid: 'partiellement payé',
  paid: 'payé',
  cancelled: 'annulé',
};

export const ADVANCE_STATUS_LABELS: Record<AdvanceStatus, string> = {
  outstanding: 'à récupérer',
  deducted: 'récupérée',
  cancelled: 'annulée',
};

export const ADVANCE_STATUS_BADGES: Record<AdvanceStatus, Tone> = {
  outstanding: 'warning',
  deducted: 'success',
  cancelled: 'secondary',
};

export const BONUS_SOURCE_LABELS: Record<string, string> = {
  production: 'Production',
  delivery: 'Distribution B2B',
  home_delivery: 'Livraison à domicile',
};

export const PAYSLIP_LINE_LABELS: Record<string, string> = {
  base: 'Salaire de base',
  daily: 'Journées travaillées',
  allowance: 'Indemnité',
  deduction: 'Retenue',
  advance: 'Avance récupérée',
  employer_charge: 'Charge patronale',
};

function has<K extends string>(table: Record<K, unknown>, code: string): code is K {
  return Object.prototype.hasOwnProperty.call(table, code);
}

export function choiceLabel(list: readonly Choice[], code: string): string {
  return list.find((c) => c.v === code)?.l ?? code;
}

export function rubricKindLabel(kind: string): string {
  return has(RUBRIC_KIND_LABELS, kind) ? RUBRIC_KIND_LABELS[kind] : kind;
}

// A code outside the table reads as a prepared run.
export function runStatusBadge(status: string): { label: string; className: string } {
  const code: PayrollRunStatus = has(PAYROLL_RUN_STATUS_LABELS, status) ? status : 'draft';
  return { label: PAYROLL_RUN_STATUS_LABELS[code], className: 'badge ' + badgeClass(PAYROLL_RUN_STATUS_BADGES[code]) };
}

export function payslipRunStatusLabel(status: string): string {
  return has(PAYSLIP_RUN_STATUS_LABELS, status) ? PAYSLIP_RUN_STATUS_LABELS[status] : status;
}

// Deducted and cancelled by their code; any other status is still to recover.
export function advanceStatusBadge(status: string): { label: string; className: string } {
  const code: AdvanceStatus = status === 'deducted' || status === 'cancelled' ? status : 'outstanding';
  return { label: ADVANCE_STATUS_LABELS[code], className: 'badge ' + badgeClass(ADVANCE_STATUS_BADGES[code]) };
}

export function advanceStatusText(status: string): string {
  return has(ADVANCE_STATUS_LABELS, status) ? ADVANCE_STATUS_LABELS[status] : status;
}

export function bonusSourceLabel(source: string | null | undefined): string {
  if (!source) return 'Saisie manuelle';
  return BONUS_SOURCE_LABELS[source] ?? source;
}

export function payslipLineLabel(kind: string): string {
  return PAYSLIP_LINE_LABELS[kind] ?? kind;
}
