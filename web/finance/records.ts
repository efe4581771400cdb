// The finance records as the local server sends them: identifiers and amounts are strings (amounts
// and rates decimal texts with a point), dates YYYY-MM-DD, date-times ISO.

export type TreasuryAccountKind = 'cash' | 'mobile_money' | 'bank' | 'fx_vault' | 'other';
export type MoneyDirection = 'in' | 'out';
export type ThirdPartyKind = 'om_agent' | 'money_changer' | 'introducer' | 'other';
export type ThirdPartyEffect = 'settlement' | 'charge' | 'adjustment' | 'none';
export type SettledIn = 'cash' | 'bank' | 'emoney' | 'goods' | 'other';
export type ExpenseMethod = 'cash' | 'bank' | 'emoney' | 'cheque' | 'other';
export type CommissionStatus = 'payable' | 'paid' | 'cancelled';
export type BeneficiaryType = 'employee' | 'third_party';
export type CollectedMethod = 'cash' | 'orange_money' | 'mtn_momo' | 'card';

export interface TreasuryAccount {
  id: string;
  name: string;
  kind: TreasuryAccountKind | (string & {});
  currency_code: string;
  current_balance: string;
  opening_balance: string;
  payment_method_key: string | null;
  note: string | null;
  is_active: boolean;
}

export interface LedgerEntry {
  id: string;
  entry_date: string;
  account_id: string;
  piece_type: string;
  note: string | null;
  reference: string | null;
  direction: MoneyDirection;
  amount: string;
  currency_code: string | null;
  balance_after: string;
  receipt_number: string | null;
}

export interface ThirdParty {
  id: string;
  kind: ThirdPartyKind | (string & {});
  name: string;
  phone: string | null;
  address: string | null;
  mobile_money_account: string | null;
  note: string | null;
  is_active: boolean;
  linked_user_id: string | null;
  balance: string;
}

export interface ThirdPartyEntry {
  id: string;
  created_at: string;
  entry_type: string;
  amount: string;
  cash_direction: MoneyDirection | null;
  fx_currency: string | null;
  fx_amount: string | null;
  fx_rate: string | null;
  balance_after: string;
  note: string | null;
  ledger_entry_id: string | null;
}

export interface Expense {
  id: string;
  expense_date: string;
  category_id: string;
  category_name: string;
  description: string | null;
  amount: string;
  method: string | null;
  reference: string | null;
  account_id: string | null;
  ledger_entry_id: string | null;
}

export interface ExpenseCategory {
  id: string;
  name: string;
  is_active: boolean;
  syscohada_account: string | null;
}

export interface CommissionEntry {
  id: string;
  employee_id: string | null;
  third_party_id: string | null;
  beneficiary_name: string;
  customer_id: string | null;
  reference: string | null;
  base_amount: string;
  amount: string;
  status: CommissionStatus | (string & {});
  created_at: string;
}

export interface CommissionPayout {
  paid: number;
  total: string;
}

// The other families' records these pages read, with the fields they use.
export interface NamedCustomer {
  id: string;
  full_name: string;
}

export interface AvailableCurrencies {
  codes?: string[];
}

// Request bodies, every key present.
export interface AccountCreateBody {
  name: string;
  kind: string;
  currency_code: string;
  opening_balance: string;
  payment_method_key: string | null;
  note: null;
}

export interface AccountEditBody {
  name: string;
  kind: string;
  currency_code: string;
  note: string | null;
  payment_method_key: string | null;
  is_active: boolean;
}

export interface TreasuryMovementBody {
  account_id: string;
  direction: MoneyDirection;
  amount: string;
  note: string | null;
  issue_receipt: boolean;
}

export interface TreasuryTransferBody {
  from_account_id: string;
  to_account_id: string;
  amount: string;
  note: string | null;
}

export interface ThirdPartyCreateBody {
  kind: string;
  name: string;
  phone: string | null;
  address: string | null;
  mobile_money_account: string | null;
}

export interface ThirdPartyEditBody extends ThirdPartyCreateBody {
  note: string | null;
  is_active: boolean;
}

export interface ThirdPartyMovementBody {
  amount: string;
  account_id: string;
  direction: MoneyDirection;
  tp_effect: ThirdPartyEffect;
  settled_in: SettledIn | null;
  counterpart_account_id: string | null;
  fx_rate: string | null;
  entry_date: string | null;
  note: string | null;
}

export interface ExpenseBody {
  category_id: string;
  amount: string;
  expense_date: string;
  account_id: string | null;
  method: string | null;
  description: string | null;
  reference: string | null;
}

export interface CommissionPayBody {
  beneficiary_type: BeneficiaryType;
  beneficiary_id: string;
  entry_ids: string[];
  account_id: string;
  method: 'cash';
}

export interface LedgerFilters {
  account_id: string;
  date_from: string;
  date_to: string;
}

export interface ExpenseFilters {
  date_from: string;
  date_to: string;
  category_id: string;
}

