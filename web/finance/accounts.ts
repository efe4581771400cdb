// The treasury accounts page's rules: the currencies offered, the GNF total, the bodies of its
// dialogs and which accounts a transfer may reach.
import { addMoney, parseMoney, ZERO, type Money } from '../core/money';
import type {
  AccountCreateBody,
  AccountEditBody,
  AvailableCurrencies,
  MoneyDirection,
  TreasuryAccount,
  TreasuryMovementBody,
  TreasuryTransferBody,
} from './records';
import { trimmedOrNull } from './format';

export const FALLBACK_CURRENCIES = ['GNF', 'USD', 'EUR', 'XOF'] as const;

// The reply of the currency service as the currency selects offer it: its codes, GNF alone when it
// has none; the usual four when the call failed or the reply carries no list.
export function currencyChoices(reply: AvailableCurrencies | null): string[] {
  if (!reply || !Array.isArray(reply.codes)) return [...FALLBACK_CURRENCIES];
  return reply.codes.length > 0 ? [...reply.codes] : ['GNF'];
}

// The edit dialog keeps the account's own currency when the list lacks it.
export function editCurrencyChoices(list: readonly string[], own: string): string[] {
  return list.includes(own) ? [...list] : [...list, own];
}

// Every account whose currency is exactly GNF, inactive ones included.
export function gnfTotal(accounts: readonly TreasuryAccount[]): Money {
  return addMoney(...accounts.filter((a) => a.currency_code === 'GNF').map((a) => parseMoney(a.current_balance) ?? ZERO));
}

export const isAboveZero = (amount: string) => (parseMoney(amount) ?? ZERO) > ZERO;

export interface AccountForm {
  name: string;
  kind: string;
  currency_code: string;
  opening_balance: string;
  payment_method_key: string;
}

export const NEW_ACCOUNT: AccountForm = { name: '', kind: 'cash', currency_code: 'GNF', opening_balance: '0', payment_method_key: '' };

export function createAccountBody(form: AccountForm): AccountCreateBody {
  const code = form.currency_code.trim().toUpperCase();
  return {
    name: form.name.trim(),
    kind: form.kind,
    currency_code: code === '' ? 'GNF' : code,
    opening_balance: form.opening_balance === '' ? '0' : form.opening_balance,
    payment_method_key: form.payment_method_key === '' ? null : form.payment_method_key,
    note: null,
  };
}

export interface EditForm {
  name: string;
  kind: string;
  currency_code: string;
  note: string;
  payment_method_key: string;
  is_active: boolean;
}

export function editForm(account: TreasuryAccount): EditForm {
  return {
    name: account.name,
    kind: account.kind,
    currency_code: account.currency_code,
    note: account.note ?? '',
    payment_method_key: account.payment_method_key ?? '',
    is_active: account.is_active,
  };
}

export function editAccountBody(form: EditForm): AccountEditBody {
  return {
    name: form.name.trim(),
    kind: form.kind,
    currency_code: form.currency_code,
    note: trimmedOrNull(form.note),
    payment_method_key: form.payment_method_key === '' ? null : form.payment_method_key,
    is_active: form.is_active,
  };
}

// The warning of the edit dialog, shown while the account holds money.
export function balanceWarning(account: TreasuryAccount): boolean {
  return (parseMoney(account.current_balance) ?? ZERO) !== ZERO;
}

export interface MovementForm {
  direction: MoneyDirection;
  amount: string;
  note: string;
  issue_receipt: boolean;
}

export const freshMovement = (direction: MoneyDirection = 'in'): MovementForm => ({ direction, amount: '', note: '', issue_receipt: true });

export function movementBody(accountId: string, form: MovementForm): TreasuryMovementBody {
  return { account_id: accountId, direction: form.direction, amount: form.amount, note: trimmedOrNull(form.note), issue_receipt: form.issue_receipt };
}

export interface TransferForm {
  from_account_id: string;
  to_account_id: string;
  amount: string;
  note: string;
}

export const EMPTY_TRANSFER: TransferForm = { from_account_id: '', to_account_id: '', amount: '', note: '' };

export function transferBody(form: TransferForm): TreasuryTransferBody {
  return { from_account_id: form.from_account_id, to_account_id: form.to_account_id, amount: form.amount, note: trimmedOrNull(form.note) };
}

// Money only moves between active accounts: the server refuses the others.
export const activeAccounts = (accounts: readonly TreasuryAccount[]) => accounts.filter((a) => a.is_active);

// Where a transfer from `fromId` may go: the other active accounts of its currency (a transfer
// converts nothing). Every active account while no source is chosen.
export function transferDestinations(accounts: readonly TreasuryAccount[], fromId: string): TreasuryAccount[] {
  const active = activeAccounts(accounts);
  const from = active.find((a) => a.id === fromId);
  if (!from) return active;
  return active.filter((a) => a.id !== from.id && a.currency_code === from.currency_code);
}

export function canTransfer(form: TransferForm, accounts: readonly TreasuryAccount[]): boolean {
  if (form.from_account_id === '' || form.to_account_id === '' || form.amount === '') return false;
  if (form.from_account_id === form.to_account_id) return false;
  return transferDestinations(accounts, form.from_account_id).some((a) => a.id === form.to_account_id);
}

// "Caisse (USD)" for a foreign account, the name alone for a GNF one.
export function accountLabel(account: TreasuryAccount): string {
  return account.currency_code === 'GNF' ? account.name : account.name + ' (' + account.currency_code + ')';
}
