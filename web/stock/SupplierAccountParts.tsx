// What the supplier's file and the payables desk share: the ledger and invoice tables, the invoice
// and payment forms, and the supplier documents.
import { useState } from 'react';
import { AmountInput, OutAmount, RowActionItem, RowActions } from '../core/components';
import { openTokenPdf } from '../core/apiDocuments';
import { formatGnf, formatMoney } from '../core/format';
import { formatMoneyGnf, moneyText, parseMoney, ZERO } from '../core/money';
import { fetchSupplierPayments, supplierDocuments } from './api';
import { labelOf, ledgerEntryLabel, SUPPLIER_INVOICE_STATUS_LABELS, SUPPLIER_PAYMENT_METHOD_LABELS } from './labels';
import type {
  CurrencyRate,
  InvoiceBody,
  PaymentBody,
  SupplierInvoice,
  SupplierLedgerEntry,
  SupplierPayment,
  SupplierPaymentMethod,
  TreasuryAccount,
} from './records';
import { formatRate, newPaymentKey, rateOf, timesRate, todayUtc } from './rules';

export const DOCUMENT_FAILURES = {
  statement: "Impossible d'ouvrir le relevé.",
  voucher: "Impossible d'ouvrir le bon de règlement.",
  acknowledgment: "Impossible d'ouvrir la reconnaissance de dette.",
  purchaseOrder: "Impossible d'ouvrir le bon de commande.",
  receiptVoucher: "Impossible d'ouvrir le bon de réception.",
} as const;

export type SupplierDocument = keyof typeof DOCUMENT_FAILURES;

export async function openSupplierDocument(kind: SupplierDocument, id: string, onError: (message: string) => void): Promise<void> {
  if (!(await openTokenPdf(supplierDocuments[kind](id)))) onError(DOCUMENT_FAILURES[kind]);
}

const VOUCHER_NOTE = 'Règlement REG-';

export function hasVoucher(entry: SupplierLedgerEntry): boolean {
  return entry.entry_type === 'payment' && (entry.note ?? '').startsWith(VOUCHER_NOTE);
}

// The payment a ledger entry names: its note without the first "Règlement ".
export async function paymentOfEntry(supplierId: string, entry: SupplierLedgerEntry): Promise<SupplierPayment | undefined> {
  const reference = (entry.note ?? '').replace('Règlement ', '');
  return (await fetchSupplierPayments(supplierId)).find((p) => p.reference === reference);
}

export function LedgerTable({
  entries,
  actions,
}: {
  entries: SupplierLedgerEntry[];
  actions: (entry: SupplierLedgerEntry) => React.ReactNode;
}) {
  return (
    <div className="table-responsive">
      <table className="table table-sm align-middle mb-0">
        <thead className="table-light">
          <tr>
            <th scope="col">Date</th>
            <th scope="col">Type</th>
            <th scope="col" className="text-end">
              Montant
            </th>
            <th scope="col" className="text-end">
              Solde
            </th>
            <th scope="col">Note</th>
            <th scope="col">Actions</th>
          </tr>
        </thead>
        <tbody>
          {entries.length === 0 ? (
            <tr>
              <td colSpan={6} className="text-center text-muted py-3">
                Aucun mouvement.
              </td>
            </tr>
          ) : (
            entries.map((e) => (
              <tr key={e.id}>
                <td>{frenchDate(e.entry_date)}</td>
                <td>{ledgerEntryLabel(e.entry_type)}</td>
                <td className="text-end">{e.entry_type === 'payment' ? <OutAmount value={e.amount} /> : formatGnf(e.amount)}</td>
                <td className="text-end">{formatGnf(e.balance_after)}</td>
                <td>{e.note || '—'}</td>
                <td>{hasVoucher(e) ? <RowActions>{actions(e)}</RowActions> : null}</td>
              </tr>
            ))
          )}
        </tbody>
      </table>
    </div>
  );
}

export function frenchDate(iso: string | null | undefined): string {
  if (!iso) return '—';
  const [y, m, d] = iso.slice(0, 10).split('-');
  return d && m && y ? d + '/' + m + '/' + y : iso;
}

export function InvoiceTable({
  invoices,
  inCurrency,
  actions,
}: {
  invoices: SupplierInvoice[];
  // The payables desk shows an invoice in a currency in that currency.
  inCurrency?: boolean;
  actions: (invoice: SupplierInvoice) => React.ReactNode;
}) {
  return (
    <div className="table-responsive">
      <table className="table table-sm align-middle mb-0">
        <thead className="table-light">
          <tr>
            <th scope="col">N°</th>
            <th scope="col">Date</th>
            <th scope="col">Échéance</th>
            <th scope="col" className="text-end">
              Montant
            </th>
            <th scope="col" className="text-end">
              Réglé
            </th>
            <th scope="col" className="text-end">
              Reste
            </th>
            <th scope="col">Statut</th>
            <th scope="col">Actions</th>
          </tr>
        </thead>
        <tbody>
          {invoices.length === 0 ? (
            <tr>
              <td colSpan={8} className="text-center text-muted py-3">
                Aucune facture.
              </td>
            </tr>
          ) : (
            invoices.map((i) => {
              const foreign = inCurrency && i.fx_amount !== null;
              const menu = actions(i);
              return (
                <tr key={i.id}>
                  <td>{i.number || '—'}</td>
                  <td>{frenchDate(i.invoice_date)}</td>
                  <td>{frenchDate(i.due_date)}</td>
                  <td className="text-end">
                    {foreign ? (
                      <>
                        {formatMoney(i.fx_amount, i.currency_code)}
                        <div className="small text-muted">
                          {formatGnf(i.amount) + ' @ ' + formatRate(i.fx_rate)}
                        </div>
                      </>
                    ) : (
                      formatGnf(i.amount)
                    )}
                  </td>
                  <td className="text-end">{formatGnf(i.paid_amount)}</td>
                  <td className="text-end">{foreign ? formatMoney(i.outstanding_fx ?? '0', i.currency_code) : formatGnf(i.outstanding)}</td>
                  <td>
                    <span className="badge bg-light text-dark">{labelOf(SUPPLIER_INVOICE_STATUS_LABELS, i.status)}</span>
                  </td>
                  <td>{menu ? <RowActions>{menu}</RowActions> : null}</td>
                </tr>
              );
            })
          )}
        </tbody>
      </table>
    </div>
  );
}

export function acknowledgmentItem(enabled: boolean, invoice: SupplierInvoice, open: () => void) {
  if (!enabled || invoice.status === 'cancelled') return null;
  return <RowActionItem icon="ri-scales-3-line" label="Reconnaissance de dette (PDF)" onClick={open} />;
}

// ---- the new invoice ----

function above0(text: string): boolean {
  const amount = parseMoney(text);
  return amount !== null && amount > ZERO;
}

export function InvoiceForm({
  idPrefix,
  busy,
  rates,
  initialCurrency,
  onSave,
}: {
  idPrefix: string;
  busy: boolean;
  // With rates, the invoice may be in a currency (the payables desk).
  rates?: CurrencyRate[];
  initialCurrency?: string;
  onSave: (body: InvoiceBody) => Promise<boolean>;
}) {
  const start = initialCurrency ?? 'GNF';
  const [number, setNumber] = useState('');
  const [amount, setAmount] = useState('');
  const [date, setDate] = useState(todayUtc());
  const [due, setDue] = useState('');
  const [currency, setCurrency] = useState(start);
  const [rate, setRate] = useState(rates ? rateOf(start, rates) : '');
  const foreign = currency !== 'GNF';
  const booked = foreign && amount !== '' && rate !== '' ? timesRate(amount, rate) : null;
  const disabled = busy || !above0(amount) || (foreign && !above0(rate));

  async function save() {
    const body: InvoiceBody = {
      amount,
      number: number.trim() || null,
      invoice_date: date || todayUtc(),
      due_date: due || null,
      ...(foreign ? { currency_code: currency, fx_rate: rate } : {}),
    };
    if (!(await onSave(body))) return;
    setNumber('');
    setAmount('');
    setDate(todayUtc());
    setDue('');
    setCurrency('GNF');
    setRate('');
  }

  const id = (name: string) => idPrefix + '-' + name;
  return (
    <form
      className="row g-2 align-items-end"
      onSubmit={(e) => {
        e.preventDefault();
        if (!disabled) void save();
      }}
    >
      <div className="col-md-4">
        <label className="form-label" htmlFor={id('number')}>
          N° facture fournisseur
        </label>
        <input id={id('number')} className="form-control" value={number} onChange={(e) => setNumber(e.target.value)} />
      </div>
      <div className="col-md-4">
        <label className="form-label" htmlFor={id('amount')}>
          {foreign ? 'Montant (' + currency + ')' : 'Montant'}
        </label>
        <AmountInput id={id('amount')} value={amount} onChange={setAmount} />
      </div>
      {rates && (
        <div className="col-md-4">
          <label className="form-label" htmlFor={id('currency')}>
            Devise de la facture
          </label>
          <select
            id={id('currency')}
            className="form-select"
            value={currency}
            onChange={(e) => {
              setCurrency(e.target.value);
              setRate(rateOf(e.target.value, rates));
            }}
          >
            <option value="GNF">GNF</option>
            {rates.map((r) => (
              <option key={r.currency_code} value={r.currency_code}>
                {r.currency_code}
              </option>
            ))}
          </select>
        </div>
      )}
      {rates && foreign && (
        <div className="col-md-4">
          <label className="form-label" htmlFor={id('rate')}>
            Taux du jour (GNF pour 1 unité)
          </label>
          <AmountInput id={id('rate')} value={rate} onChange={setRate} />
          {booked !== null && <div className="form-text">Dette comptabilisée : {formatMoneyGnf(booked)}</div>}
        </div>
      )}
      <div className="col-md-4">
        <label className="form-label" htmlFor={id('date')}>
          Date facture
        </label>
        <input id={id('date')} type="date" className="form-control" value={date} onChange={(e) => setDate(e.target.value)} />
      </div>
      <div className="col-md-4">
        <label className="form-label" htmlFor={id('due')}>
          Échéance
        </label>
        <input id={id('due')} type="date" className="form-control" value={due} onChange={(e) => setDue(e.target.value)} />
        <div className="form-text">Vide : calculée sur le délai fournisseur.</div>
      </div>
      <div className="col-12">
        <button type="submit" className="btn btn-primary" disabled={disabled}>
          Enregistrer la facture
        </button>
      </div>
    </form>
  );
}

// ---- the new payment ----

const METHODS = Object.keys(SUPPLIER_PAYMENT_METHOD_LABELS) as SupplierPaymentMethod[];

export function accountLabel(account: TreasuryAccount, withCurrency: boolean): string {
  return withCurrency && account.currency_code && account.currency_code !== 'GNF' ? account.name + ' (' + account.currency_code + ')' : account.name;
}

export function PaymentForm({
  idPrefix,
  busy,
  accounts,
  rates,
  desk,
  fxDebtCurrencies = [],
  onSave,
}: {
  idPrefix: string;
  busy: boolean;
  accounts: TreasuryAccount[];
  rates: CurrencyRate[];
  // The payables desk's wording, with the accounts' currencies and the note on foreign debts.
  desk?: boolean;
  fxDebtCurrencies?: readonly string[];
  onSave: (body: PaymentBody) => Promise<boolean>;
}) {
  const [amount, setAmount] = useState('');
  const [date, setDate] = useState(todayUtc());
  const [account, setAccount] = useState('');
  const [method, setMethod] = useState<SupplierPaymentMethod | ''>('bank');
  const [note, setNote] = useState('');
  const [foreign, setForeign] = useState(false);
  const [currency, setCurrency] = useState('');
  const [fxAmount, setFxAmount] = useState('');
  const [rate, setRate] = useState('');
  // Made once for this payment, kept through retries until the server has it.
  const [key, setKey] = useState(newPaymentKey);
  const gnf = foreign && fxAmount !== '' && rate !== '' ? timesRate(fxAmount, rate) : null;
  const disabled = busy || (foreign ? gnf === null || gnf <= ZERO : !above0(amount));

  async function save() {
    const body: PaymentBody = {
      amount: foreign && gnf !== null ? moneyText(gnf) : amount,
      method: method || null,
      account_id: account || null,
      payment_date: date || todayUtc(),
      note: note.trim() || null,
      idempotency_key: key,
      ...(foreign ? { currency_code: 'GNF' as const, fx_currency: currency || null, fx_amount: fxAmount || null, fx_rate: rate || null } : {}),
    };
    if (!(await onSave(body))) return;
    setAmount('');
    setDate(todayUtc());
    setAccount('');
    setMethod('bank');
    setNote('');
    setForeign(false);
    setCurrency('');
    setFxAmount('');
    setRate('');
    setKey(newPaymentKey());
  }

  const id = (name: string) => idPrefix + '-' + name;
  return (
    <form
      className="row g-2"
      onSubmit={(e) => {
        e.preventDefault();
        if (!disabled) void save();
      }}
    >
      {!foreign && (
        <div className="col-md-6">
          <label className="form-label" htmlFor={id('amount')}>
            Montant réglé
          </label>
          <AmountInput id={id('amount')} value={amount} onChange={setAmount} />
        </div>
      )}
      <div className={foreign ? 'col-12' : 'col-md-6'}>
        <label className="form-label" htmlFor={id('date')}>
          Date
        </label>
        <input id={id('date')} type="date" className="form-control" value={date} onChange={(e) => setDate(e.target.value)} />
      </div>
      <div className="col-md-6">
        <label className="form-label" htmlFor={id('account')}>
          Compte de trésorerie
        </label>
        <select id={id('account')} className="form-select" value={account} onChange={(e) => setAccount(e.target.value)}>
          <option value="">— hors trésorerie —</option>
          {accounts.map((a) => (
            <option key={a.id} value={a.id}>
              {accountLabel(a, !!desk)}
            </option>
          ))}
        </select>
        <div className="form-text">Vide : n'impacte pas la trésorerie.</div>
      </div>
      <div className="col-md-6">
        <label className="form-label" htmlFor={id('method')}>
          Mode
        </label>
        <select id={id('method')} className="form-select" value={method} onChange={(e) => setMethod(e.target.value as SupplierPaymentMethod)}>
          {METHODS.map((m) => (
            <option key={m} value={m}>
              {SUPPLIER_PAYMENT_METHOD_LABELS[m]}
            </option>
          ))}
        </select>
      </div>
      <div className="col-12">
        <div className="form-check">
          <input id="pay-fx" type="checkbox" className="form-check-input" checked={foreign} onChange={(e) => setForeign(e.target.checked)} />
          <label className="form-check-label" htmlFor="pay-fx">
            {desk ? 'Payé en devise étrangère (hors cambiste ; sinon, Bureau de change)' : 'Payé en devise étrangère (hors cambiste)'}
          </label>
        </div>
      </div>
      {foreign && (
        <>
          <div className="col-md-4">
            <label className="form-label" htmlFor={id('currency')}>
              Devise
            </label>
            <select
              id={id('currency')}
              className="form-select"
              value={currency}
              onChange={(e) => {
                setCurrency(e.target.value);
                setRate(rateOf(e.target.value, rates));
              }}
            >
              <option value="">— choisir —</option>
              {rates.map((r) => (
                <option key={r.currency_code} value={r.currency_code}>
                  {r.currency_code}
                </option>
              ))}
            </select>
          </div>
          <div className="col-md-4">
            <label className="form-label" htmlFor={id('fx-amount')}>
              Montant payé (devise)
            </label>
            <AmountInput id={id('fx-amount')} value={fxAmount} onChange={setFxAmount} />
          </div>
          <div className="col-md-4">
            <label className="form-label" htmlFor={id('rate')}>
              Taux (→ GNF, pour 1 unité)
            </label>
            <AmountInput id={id('rate')} value={rate} onChange={setRate} placeholder="17.5" />
          </div>
          <div className="col-12" data-testid="payment-real-gnf">
            Montant réglé réel (GNF) : <strong>{gnf === null ? '—' : formatMoneyGnf(gnf)}</strong>
          </div>
          {desk && currency && fxDebtCurrencies.includes(currency) && (
            <div className="col-12 small text-muted">
              {'Ce fournisseur a des factures en ' +
                currency +
                " : elles sont réglées en devise, du plus ancien au plus récent, et l'écart de change est calculé. Un compte en " +
                currency +
                ' sort la devise ; un compte en GNF sort la contre-valeur.'}
            </div>
          )}
        </>
      )}
      <div className="col-12">
        <label className="form-label" htmlFor={id('note')}>
          Note (facultatif)
        </label>
        <input id={id('note')} className="form-control" placeholder="Ex : acompte sur commande n°..." value={note} onChange={(e) => setNote(e.target.value)} />
      </div>
      {desk && <div className="col-12 small text-muted">Affecté aux factures ouvertes, des plus anciennes aux plus récentes.</div>}
      <div className="col-12">
        <button type="submit" className="btn btn-success" disabled={disabled}>
          Enregistrer le règlement
        </button>
      </div>
    </form>
  );
}

export const PAYMENT_SAVED = 'Règlement enregistré (affecté aux factures les plus anciennes).';
