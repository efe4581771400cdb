// The finance area's calls of the local server. PDFs come back as Blobs; a reply that is not a
// success is thrown like any other failure.
import { api } from '../core/api';
import type {
  AccountCreateBody,
  AccountEditBody,
  AvailableCurrencies,
  CommissionEntry,
  CurrencyRate,
  FxChargeBody,
  FxDeal,
  FxDealBody,
  FxExposure,
  FxMargin,
  FxPartyBalance,
  FxPartyType,
  FxPosition,
  FxRealized,
  FxSettleBody,
  FxStatementRow,
  FxSupplierPaymentBody,
  FxSupplierPaymentReply,
  NamedSupplier,
  CommissionPayBody,
  CommissionPayout,
  Expense,
  ExpenseBody,
  ExpenseCategory,
  ExpenseFilters,
  LedgerEntry,
  LedgerFilters,
  NamedCustomer,
  ThirdParty,
  ThirdPartyCreateBody,
  ThirdPartyEditBody,
  ThirdPartyEntry,
  ThirdPartyMovementBody,
  TreasuryAccount,
  TreasuryMovementBody,
  TreasuryTransferBody,
} from './records';

const id = (value: string) => encodeURIComponent(value);

// Query parameters whose value is empty are left out.
export function givenParams(query: Readonly<Record<string, string>>): Record<string, string> {
  return Object.fromEntries(Object.entries(query).filter(([, value]) => value !== ''));
}

async function pdf(path: string): Promise<Blob> {
  return (await api.get<Blob>(path, { responseType: 'blob' })).data;
}

export async function fetchAccounts(): Promise<TreasuryAccount[]> {
  return (await api.get<TreasuryAccount[]>('/treasury/accounts')).data;
}
export async function createAccount(body: AccountCreateBody): Promise<void> {
  await api.post('/treasury/accounts', body);
}
export async function updateAccount(accountId: string, body: AccountEditBody): Promise<void> {
  await api.patch(`/treasury/accounts/${id(accountId)}`, body);
}
export async function postMovement(body: TreasuryMovementBody): Promise<void> {
  await api.post('/treasury/movements', body);
}
export async function postTransfer(body: TreasuryTransferBody): Promise<void> {
  await api.post('/treasury/transfers', body);
}
export async function fetchAvailableCurrencies(): Promise<AvailableCurrencies> {
  return (await api.get<AvailableCurrencies>('/currency/available')).data;
}

export async function fetchLedger(filters: LedgerFilters): Promise<LedgerEntry[]> {
  return (await api.get<LedgerEntry[]>('/treasury/ledger', { params: givenParams({ ...filters }) })).data;
}
export function fetchLedgerReceipt(entryId: string): Promise<Blob> {
  return pdf(`/treasury/ledger/${id(entryId)}/receipt.pdf`);
}
export async function sendLedgerReceipt(entryId: string): Promise<void> {
  await api.post(`/messaging/whatsapp/ledger-receipt/${id(entryId)}`, {});
}

export async function fetchThirdParties(kind?: string): Promise<ThirdParty[]> {
  return (await api.get<ThirdParty[]>('/treasury/third-parties', { params: kind ? { kind } : undefined })).data;
}
export async function fetchThirdParty(partyId: string): Promise<ThirdParty> {
  return (await api.get<ThirdParty>(`/treasury/third-parties/${id(partyId)}`)).data;
}
export async function createThirdParty(body: ThirdPartyCreateBody): Promise<void> {
  await api.post('/treasury/third-parties', body);
}
export async function updateThirdParty(partyId: string, body: ThirdPartyEditBody): Promise<void> {
  await api.patch(`/treasury/third-parties/${id(partyId)}`, body);
}
export async function fetchThirdPartyEntries(partyId: string): Promise<ThirdPartyEntry[]> {
  return (await api.get<ThirdPartyEntry[]>(`/treasury/third-parties/${id(partyId)}/entries`)).data;
}
export async function postThirdPartyMovement(partyId: string, body: ThirdPartyMovementBody): Promise<void> {
  await api.post(`/treasury/third-parties/${id(partyId)}/movement`, body);
}
export function fetchThirdPartyStatement(partyId: string): Promise<Blob> {
  return pdf(`/treasury/third-parties/${id(partyId)}/statement.pdf`);
}

export async function fetchCommissions(query: { status: 'payable' } | { third_party_id: string }): Promise<CommissionEntry[]> {
  return (await api.get<CommissionEntry[]>('/commissions/entries', { params: query })).data;
}
export async function payCommissions(body: CommissionPayBody): Promise<CommissionPayout> {
  return (await api.post<CommissionPayout>('/commissions/pay', body)).data;
}

export async function fetchExpenseCategories(): Promise<ExpenseCategory[]> {
  return (await api.get<ExpenseCategory[]>('/expenses/categories')).data;
}
export async function createExpenseCategory(body: { name: string; syscohada_account: string | null }): Promise<void> {
  await api.post('/expenses/categories', body);
}
export async function seedDefaultCategories(): Promise<void> {
  await api.post('/expenses/categories/seed-defaults');
}
export async function fetchExpenses(filters: ExpenseFilters): Promise<Expense[]> {
  return (await api.get<Expense[]>('/expenses', { params: givenParams({ ...filters }) })).data;
}
export async function createExpense(body: ExpenseBody): Promise<void> {
  await api.post('/expenses', body);
}
export function fetchExpenseReceipt(expenseId: string): Promise<Blob> {
  return pdf(`/expenses/${id(expenseId)}/receipt.pdf`);
}

export async function fetchCustomers(): Promise<NamedCustomer[]> {
  return (await api.get<NamedCustomer[]>('/customers/')).data;
}

export async function fetchCurrencyRates(): Promise<CurrencyRate[]> {
  return (await api.get<CurrencyRate[]>('/currency/rates')).data;
}
export async function fetchSuppliers(): Promise<NamedSupplier[]> {
  return (await api.get<NamedSupplier[]>('/suppliers')).data;
}

export async function fetchFxDeals(): Promise<FxDeal[]> {
  return (await api.get<FxDeal[]>('/fx/deals')).data;
}
export async function postFxDeal(body: FxDealBody): Promise<void> {
  await api.post('/fx/deals', body);
}
export async function fetchFxPositions(): Promise<FxPosition[]> {
  return (await api.get<FxPosition[]>('/fx/positions')).data;
}
export async function fetchFxMargin(): Promise<FxMargin> {
  return (await api.get<FxMargin>('/fx/margin')).data;
}
export async function postFxSupplierPayment(body: FxSupplierPaymentBody): Promise<FxSupplierPaymentReply> {
  return (await api.post<FxSupplierPaymentReply>('/fx/supplier-payment', body)).data;
}
export async function fetchFxExposure(): Promise<FxExposure> {
  return (await api.get<FxExposure>('/fx/exposure')).data;
}
export async function fetchFxParties(partyType?: FxPartyType): Promise<FxPartyBalance[]> {
  return (await api.get<FxPartyBalance[]>('/fx/parties', { params: partyType ? { party_type: partyType } : undefined })).data;
}
export async function fetchFxRealized(): Promise<FxRealized> {
  return (await api.get<FxRealized>('/fx/realized')).data;
}
const partyPath = (partyType: FxPartyType, partyId: string) => `/fx/parties/${id(partyType)}/${id(partyId)}`;
export async function postFxCharge(partyType: FxPartyType, partyId: string, body: FxChargeBody): Promise<void> {
  await api.post(partyPath(partyType, partyId) + '/charge', body);
}
export async function postFxSettlement(partyType: FxPartyType, partyId: string, body: FxSettleBody): Promise<{ gain_loss_gnf: string }> {
  return (await api.post<{ gain_loss_gnf: string }>(partyPath(partyType, partyId) + '/settle', body)).data;
}
export async function fetchFxStatement(partyType: FxPartyType, partyId: string, currency: string): Promise<FxStatementRow[]> {
  return (await api.get<FxStatementRow[]>(partyPath(partyType, partyId) + '/statement', { params: { currency_code: currency } })).data;
}
