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

// Foreign exchange. Rates are GNF for one unit of the currency, as decimal texts.
export type FxDirection = 'buy' | 'sell';
export type FxSide = 'payable' | 'receivable';
export type FxPartyType = 'supplier' | 'customer' | 'third_party';

export interface FxDeal {
  id: string;
  deal_date: string;
  reference: string | null;
  direction: FxDirection;
  currency_code: string;
  fx_amount: string;
  rate: string;
  gnf_amount: string;
  gnf_account_id: string;
  fx_account_id: string;
  third_party_id: string | null;
  note: string | null;
}

export interface FxPosition {
  currency_code: string;
  position: string;
  avg_buy_rate: string;
  gnf_value_at_avg: string;
}

export interface FxMargin {
  avg_buy_rate: string;
  avg_sell_rate: string;
  spread: string;
  realized_margin: string;
}

export interface FxPartyBalance {
  party_type: FxPartyType;
  party_id: string;
  party_name: string;
  side: FxSide;
  currency_code: string;
  fx_balance: string;
  avg_rate: string | null;
  market_rate: string | null;
  book_gnf: string;
  unrealized_gnf: string | null;
}

export interface FxExposureRow {
  currency_code: string;
  market_rate: string | null;
  vault_fx: string;
  receivable_fx: string;
  payable_fx: string;
  net_fx: string;
  unrealized_gnf: string | null;
}

export interface FxExposure {
  currencies: FxExposureRow[];
}

export interface FxRealizedRow {
  id: string;
  entry_date: string;
  party_name: string;
  party_type: FxPartyType;
  fx_amount: string;
  currency_code: string;
  rate: string;
  book_gnf: string;
  gnf_value: string;
  gain_loss_gnf: string;
}

export interface FxRealized {
  total_gnf: string;
  by_currency: { currency_code: string; gain_loss_gnf: string }[];
  rows: FxRealizedRow[];
}

export interface FxStatementRow {
  id: string;
  entry_date: string;
  kind: string;
  side: FxSide;
  note: string | null;
  fx_amount: string;
  currency_code: string;
  rate: string;
  gnf_value: string;
  gain_loss_gnf: string | null;
  balance_fx: string | null;
}

export interface CurrencyRate {
  currency_code: string;
  buy_rate: string | null;
  sell_rate: string | null;
  rate_to_base: string | null;
}

export interface NamedSupplier {
  id: string;
  name: string;
  balance: string;
}

export interface FxDealBody {
  direction: FxDirection;
  currency_code: string;
  fx_amount: string;
  rate: string;
  gnf_account_id: string;
  fx_account_id: string;
  third_party_id: string | null;
  note: string | null;
}

export interface FxSupplierPaymentBody {
  supplier_id: string;
  third_party_id: string;
  currency_code: string;
  fx_amount: string;
  rate: string;
  reimburse_account_id: string | null;
  reimburse_amount: string | null;
}

export interface FxSupplierPaymentReply {
  payment_reference: string;
  gnf_amount: string;
  third_party_balance: string;
}

export interface FxChargeBody {
  side: FxSide;
  currency_code: string;
  fx_amount: string;
  rate: string;
  note: string | null;
}

export interface FxSettleBody {
  side: FxSide;
  currency_code: string;
  fx_amount: string;
  rate: string;
  account_id: string | null;
  note: string | null;
}
