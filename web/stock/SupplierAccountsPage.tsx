// The payables desk: every supplier with what is owed, the code assignment, and one supplier's
// account (statement, a new invoice in francs or in a currency, a new payment, vouchers).
import { useCallback, useEffect, useRef, useState } from 'react';
import { errorMessage } from '../core/api';
import { DataTable, Modal, Notices, PageTitle, RowActionItem, RowActions, type DataTableColumn } from '../core/components';
import { formatGnf, formatMoney } from '../core/format';
import { formatMoneyGnf, parseMoney, ZERO } from '../core/money';
import {
  assignSupplierCodes,
  createSupplierInvoice,
  createSupplierPayment,
  fetchCurrencyRates,
  fetchFiscal,
  fetchSupplierFxDebts,
  fetchSupplierInvoices,
  fetchSupplierLedger,
  fetchSuppliers,
  fetchTreasuryAccounts,
  sendPaymentVoucherByWhatsApp,
} from './api';
import type { CurrencyRate, FxPartyBalance, Supplier, SupplierInvoice, SupplierLedgerEntry, TreasuryAccount } from './records';
import { totalOwed } from './rules';
import {
  acknowledgmentItem,
  InvoiceForm,
  InvoiceTable,
  LedgerTable,
  openSupplierDocument,
  PAYMENT_SAVED,
  PaymentForm,
  paymentOfEntry,
} from './SupplierAccountParts';

type Tab = 'ledger' | 'invoice' | 'payment';
const TABS: { key: Tab; label: string }[] = [
  { key: 'ledger', label: 'Relevé' },
  { key: 'invoice', label: 'Nouvelle facture' },
  { key: 'payment', label: 'Nouveau règlement' },
];

interface Account {
  supplier: Supplier;
  invoices: SupplierInvoice[];
  ledger: SupplierLedgerEntry[];
  debts: FxPartyBalance[];
  // Counts the openings: the forms start again on each.
  opening: number;
}

async function fxDebtsOf(supplierId: string): Promise<FxPartyBalance[]> {
  try {
    return (await fetchSupplierFxDebts()).filter((d) => d.party_id === supplierId);
  } catch {
    return [];
  }
}

export function FxDebtBanner({ debts }: { debts: FxPartyBalance[] }) {
  if (debts.length === 0) return null;
  return (
    <div className="alert alert-warning py-2" data-testid="supplier-fx-debt">
      <strong>Dette en devise :</strong>
      {debts.map((d) => {
        const latent = parseMoney(d.unrealized_gnf ?? null);
        return (
          <span key={d.currency_code} className="ms-2">
            {formatMoney(d.fx_balance, d.currency_code)} (valeur comptable {formatGnf(d.book_gnf)}
            {latent !== null && latent !== ZERO && (
              <>
                {', écart latent '}
                <span className={latent > ZERO ? 'text-success' : 'text-danger'}>{(latent > ZERO ? '+' : '−') + ' ' + formatMoneyGnf(latent < ZERO ? -latent : latent)}</span>
              </>
            )}
            )
          </span>
        );
      })}
    </div>
  );
}

export function SupplierAccountsPage() {
  const [suppliers, setSuppliers] = useState<Supplier[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [accounts, setAccounts] = useState<TreasuryAccount[]>([]);
  const [ackEnabled, setAckEnabled] = useState(true);
  const [rates, setRates] = useState<CurrencyRate[]>([]);
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  const [busy, setBusy] = useState(false);
  const [account, setAccount] = useState<Account | null>(null);
  const [tab, setTab] = useState<Tab>('ledger');
  const [whatsApp, setWhatsApp] = useState(false);
  const openings = useRef(0);

  const reload = useCallback(async () => {
    try {
      const [s, a, fiscal] = await Promise.all([fetchSuppliers(), fetchTreasuryAccounts(), fetchFiscal()]);
      setSuppliers(s);
      setAccounts(a);
      setAckEnabled(fiscal.debt_acknowledgment_enabled !== false);
      setLoaded(true);
    } catch (e) {
      setError(errorMessage(e));
    }
    fetchCurrencyRates().then(setRates, () => setRates([]));
  }, []);

  useEffect(() => {
    void reload();
  }, [reload]);

  async function openAccount(supplier: Supplier) {
    openings.current += 1;
    const opening = openings.current;
    setTab('ledger');
    setAccount({ supplier, invoices: [], ledger: [], debts: [], opening });
    try {
      const [invoices, ledger] = await Promise.all([fetchSupplierInvoices(supplier.id), fetchSupplierLedger(supplier.id)]);
      setAccount((a) => (a && a.opening === opening ? { ...a, invoices, ledger } : a));
    } catch (e) {
      setError(errorMessage(e));
    }
    const debts = await fxDebtsOf(supplier.id);
    setAccount((a) => (a && a.opening === opening ? { ...a, debts } : a));
  }

  async function refreshAccount(supplierId: string) {
    const [invoices, ledger, list] = await Promise.all([fetchSupplierInvoices(supplierId), fetchSupplierLedger(supplierId), fetchSuppliers()]);
    setSuppliers(list);
    setAccount((a) => (a && a.supplier.id === supplierId ? { ...a, invoices, ledger, supplier: list.find((s) => s.id === supplierId) ?? a.supplier } : a));
    const debts = await fxDebtsOf(supplierId);
    setAccount((a) => (a && a.supplier.id === supplierId ? { ...a, debts } : a));
  }

  async function write(supplierId: string, call: () => Promise<void>, text: string): Promise<boolean> {
    setBusy(true);
    setError('');
    setSuccess('');
    try {
      await call();
    } catch (e) {
      setError(errorMessage(e));
      setBusy(false);
      return false;
    }
    setSuccess(text);
    setTab('ledger');
    setBusy(false);
    try {
      await refreshAccount(supplierId);
    } catch (e) {
      setError(errorMessage(e));
    }
    return true;
  }

  async function assignCodes() {
    setBusy(true);
    setError('');
    setSuccess('');
    try {
      const n = await assignSupplierCodes();
      setSuccess(n + ' code(s) attribué(s).');
      await reload();
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  }

  const fail = (message: string) => setError(message);

  async function voucher(supplierId: string, entry: SupplierLedgerEntry) {
    try {
      const payment = await paymentOfEntry(supplierId, entry);
      if (payment) await openSupplierDocument('voucher', payment.id, fail);
    } catch (e) {
      setError(errorMessage(e));
    }
  }

  // Not the page's busy flag; one sending at a time, so a second click sends no second message.
  async function sendWhatsApp(supplierId: string, entry: SupplierLedgerEntry) {
    if (whatsApp) return;
    setWhatsApp(true);
    setError('');
    setSuccess('');
    try {
      const payment = await paymentOfEntry(supplierId, entry);
      if (payment) {
        await sendPaymentVoucherByWhatsApp(payment.id);
        setSuccess('Bon de règlement envoyé par WhatsApp.');
      }
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setWhatsApp(false);
    }
  }

  const owed = totalOwed(suppliers.map((s) => s.balance));

  const columns: DataTableColumn<Supplier>[] = [
    { key: 'code', header: 'Code', render: (s) => s.code || '—' },
    {
      key: 'name',
      header: 'Fournisseur',
      sortable: true,
      value: (s) => s.name,
      render: (s) => (
        <>
          <div className="fw-medium">{s.name}</div>
          <div className="small text-muted">
            {s.phone ?? ''}
            {s.payment_terms_days ? ' · ' + s.payment_terms_days + ' j' : ''}
          </div>
        </>
      ),
    },
    {
      key: 'balance',
      header: 'Solde dû',
      headerClassName: 'text-end',
      className: 'text-end',
      sortable: true,
      value: (s) => Number(parseMoney(s.balance) ?? ZERO),
      render: (s) =>
        (parseMoney(s.balance) ?? ZERO) > ZERO ? (
          <span className="fw-semibold text-danger">{formatGnf(s.balance)}</span>
        ) : (
          <span className="text-muted">à jour</span>
        ),
    },
    {
      key: 'actions',
      header: 'Actions',
      render: (s) => (
        <RowActions>
          <RowActionItem icon="ri-book-2-line" tone="primary" label="Compte du fournisseur" onClick={() => void openAccount(s)} />
        </RowActions>
      ),
    },
  ];

  const open = account;
  const balance = open ? (parseMoney(open.supplier.balance) ?? ZERO) : ZERO;

  return (
    <>
      <PageTitle title="Règlements fournisseurs" pageTitle="Fournisseurs" />
      <Notices error={error} success={success} onCloseError={() => setError('')} onCloseSuccess={() => setSuccess('')} />
      <DataTable
        title={
          <span className="d-flex flex-wrap align-items-center gap-3">
            <span>{'Fournisseurs (' + suppliers.length + ')'}</span>
            <span className="small text-muted fw-normal">
              Total dû :{' '}
              <strong className="text-danger" data-testid="total-owed">
                {formatMoneyGnf(owed)}
              </strong>
            </span>
          </span>
        }
        rows={suppliers}
        rowKey={(s) => s.id}
        loading={!loaded}
        searchAccessor={(s) => [s.code ?? '', s.name, s.phone ?? ''].join(' ')}
        searchPlaceholder="Rechercher un fournisseur..."
        emptyText="Aucun fournisseur."
        columns={columns}
        headerActions={
          <button type="button" className="btn btn-sm btn-light" disabled={busy} onClick={() => void assignCodes()}>
            <i className="ri-hashtag me-1" aria-hidden="true" />
            Attribuer les codes
          </button>
        }
      />
      <Modal
        open={open !== null}
        onClose={() => setAccount(null)}
        size="lg"
        title={
          open ? (
            <>
              {'Compte fournisseur — ' + open.supplier.name + ' '}
              <span className={balance > ZERO ? 'text-danger' : 'text-muted'}>({formatGnf(open.supplier.balance)})</span>
            </>
          ) : (
            ''
          )
        }
        footer={
          <button type="button" className="btn btn-light" onClick={() => setAccount(null)}>
            Fermer
          </button>
        }
      >
        {open && (
          <>
            {error && (
              <div className="alert alert-danger py-2 small" role="alert">
                {error}
              </div>
            )}
            {success && (
              <div className="alert alert-success py-2 small" role="status">
                {success}
              </div>
            )}
            <FxDebtBanner debts={open.debts} />
            <ul className="nav nav-tabs mb-3" role="tablist">
              {TABS.map((t) => (
                <li className="nav-item" key={t.key} role="presentation">
                  <button type="button" role="tab" aria-selected={tab === t.key} className={'nav-link' + (tab === t.key ? ' active' : '')} onClick={() => setTab(t.key)}>
                    {t.label}
                  </button>
                </li>
              ))}
            </ul>
            <div hidden={tab !== 'ledger'}>
                <div className="text-end mb-2">
                  <button type="button" className="btn btn-sm btn-light" onClick={() => void openSupplierDocument('statement', open.supplier.id, fail)}>
                    <i className="ri-file-pdf-line me-1" aria-hidden="true" />
                    Relevé PDF
                  </button>
                </div>
                <h6>Factures</h6>
                <InvoiceTable
                  invoices={open.invoices}
                  inCurrency
                  actions={(invoice) => acknowledgmentItem(ackEnabled, invoice, () => void openSupplierDocument('acknowledgment', invoice.id, fail))}
                />
                <h6 className="mt-3">Mouvements</h6>
                <LedgerTable
                  entries={open.ledger}
                  actions={(entry) => (
                    <>
                      <RowActionItem icon="ri-file-pdf-line" label="Bon de règlement (PDF)" onClick={() => void voucher(open.supplier.id, entry)} />
                      <RowActionItem
                        icon="ri-whatsapp-line"
                        tone="success"
                        label="Envoyer le bon de règlement par WhatsApp"
                        disabled={whatsApp}
                        onClick={() => void sendWhatsApp(open.supplier.id, entry)}
                      />
                    </>
                  )}
                />
            </div>
            <div hidden={tab !== 'invoice'}>
              <InvoiceForm
                key={open.opening}
                idPrefix="account-invoice"
                busy={busy}
                rates={rates}
                initialCurrency={open.supplier.currency_code || 'GNF'}
                onSave={(body) => write(open.supplier.id, () => createSupplierInvoice(open.supplier.id, body), 'Facture enregistrée.')}
              />
            </div>
            <div hidden={tab !== 'payment'}>
              <PaymentForm
                key={open.opening}
                idPrefix="account-payment"
                busy={busy}
                accounts={accounts}
                rates={rates}
                desk
                fxDebtCurrencies={open.debts.map((d) => d.currency_code)}
                onSave={(body) => write(open.supplier.id, () => createSupplierPayment(open.supplier.id, body), PAYMENT_SAVED)}
              />
            </div>
          </>
        )}
      </Modal>
    </>
  );
}

