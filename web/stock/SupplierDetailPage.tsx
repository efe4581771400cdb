// One supplier's file: profile and terms, balance, ledger with payment vouchers, invoices, a new
// invoice, a new payment (in francs or paid in a currency) and its purchase orders.
import { useCallback, useEffect, useState } from 'react';
import { useParams } from 'react-router-dom';
import { errorMessage } from '../core/api';
import { Card, Field, Notices, PageTitle, RowActionItem, RowActions } from '../core/components';
import { formatGnf } from '../core/format';
import { parseMoney, ZERO } from '../core/money';
import {
  cancelSupplierInvoice,
  createSupplierInvoice,
  createSupplierPayment,
  fetchCurrencyRates,
  fetchFiscal,
  fetchOrders,
  fetchSupplier,
  fetchSupplierInvoices,
  fetchSupplierLedger,
  fetchTreasuryAccounts,
  updateSupplier,
} from './api';
import { labelOf, PURCHASE_ORDER_STATUS_LABELS, purchaseOrderBadge } from './labels';
import type { CurrencyRate, PurchaseOrder, Supplier, SupplierInvoice, SupplierLedgerEntry, TreasuryAccount } from './records';
import { orderReference } from './rules';
import {
  acknowledgmentItem,
  frenchDate,
  InvoiceForm,
  InvoiceTable,
  LedgerTable,
  openSupplierDocument,
  PAYMENT_SAVED,
  PaymentForm,
  paymentOfEntry,
} from './SupplierAccountParts';

interface Loaded {
  supplier: Supplier;
  invoices: SupplierInvoice[];
  ledger: SupplierLedgerEntry[];
  orders: PurchaseOrder[];
  accounts: TreasuryAccount[];
  ackEnabled: boolean;
}

interface Profile {
  name: string;
  phone: string;
  email: string;
  notes: string;
  is_active: boolean;
  terms: string;
}

function profileOf(s: Supplier): Profile {
  return {
    name: s.name,
    phone: s.phone ?? '',
    email: s.email ?? '',
    notes: s.notes ?? '',
    is_active: s.is_active,
    terms: String(s.payment_terms_days ?? 0),
  };
}

const orNull = (text: string) => (text.trim() === '' ? null : text.trim());

// The terms typed: a whole number, 0 when empty or not a number.
export function termsDays(text: string): number {
  return /^\s*\d+\s*$/.test(text) ? Number(text.trim()) : 0;
}

export function SupplierDetailPage() {
  const { id = '' } = useParams();
  const [data, setData] = useState<Loaded | null>(null);
  const [rates, setRates] = useState<CurrencyRate[]>([]);
  const [profile, setProfile] = useState<Profile | null>(null);
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  const [busy, setBusy] = useState(false);

  const reload = useCallback(async () => {
    fetchCurrencyRates().then(setRates, () => setRates([]));
    try {
      const [supplier, invoices, ledger, orders, accounts, fiscal] = await Promise.all([
        fetchSupplier(id),
        fetchSupplierInvoices(id),
        fetchSupplierLedger(id),
        fetchOrders(id),
        fetchTreasuryAccounts(),
        fetchFiscal(),
      ]);
      setData({ supplier, invoices, ledger, orders, accounts, ackEnabled: fiscal.debt_acknowledgment_enabled !== false });
      setProfile(profileOf(supplier));
    } catch (e) {
      setError(errorMessage(e));
    }
  }, [id]);

  useEffect(() => {
    void reload();
  }, [reload]);

  // Every write: busy, both texts cleared, the failure shown; on success the text and a reload.
  async function write(call: () => Promise<void>, text: string): Promise<boolean> {
    setBusy(true);
    setError('');
    setSuccess('');
    try {
      await call();
      setSuccess(text);
      await reload();
      return true;
    } catch (e) {
      setError(errorMessage(e));
      return false;
    } finally {
      setBusy(false);
    }
  }

  const fail = (message: string) => setError(message);

  if (!data || !profile) {
    return (
      <>
        <PageTitle title="Fournisseur" pageTitle="Fournisseurs" parentTo="/suppliers" />
        <Notices error={error} success="" onCloseError={() => setError('')} onCloseSuccess={() => undefined} />
      </>
    );
  }

  const { supplier } = data;
  const balance = parseMoney(supplier.balance) ?? ZERO;

  async function openVoucher(entry: SupplierLedgerEntry) {
    try {
      const payment = await paymentOfEntry(supplier.id, entry);
      if (payment) await openSupplierDocument('voucher', payment.id, fail);
    } catch (e) {
      setError(errorMessage(e));
    }
  }

  function cancelInvoice(invoice: SupplierInvoice) {
    if (!window.confirm('Annuler cette facture fournisseur ?')) return;
    void write(() => cancelSupplierInvoice(invoice.id), 'Facture annulée.');
  }

  return (
    <>
      <PageTitle title={supplier.name} pageTitle="Fournisseurs" parentTo="/suppliers" />
      <Notices error={error} success={success} onCloseError={() => setError('')} onCloseSuccess={() => setSuccess('')} />
      <div className="row">
        <div className="col-lg-4">
          <Card title={'Profil' + (supplier.code ? ' — ' + supplier.code : '')}>
            <form
              onSubmit={(e) => {
                e.preventDefault();
                if (profile.name.trim() === '') return;
                void write(
                  () =>
                    updateSupplier(supplier.id, {
                      name: profile.name.trim(),
                      phone: orNull(profile.phone),
                      email: orNull(profile.email),
                      notes: orNull(profile.notes),
                      is_active: profile.is_active,
                      payment_terms_days: termsDays(profile.terms),
                    }),
                  'Fournisseur mis à jour.',
                );
              }}
            >
              <Field label="Nom" htmlFor="profile-name">
                <input id="profile-name" className="form-control" value={profile.name} onChange={(e) => setProfile({ ...profile, name: e.target.value })} />
              </Field>
              <Field label="Téléphone" htmlFor="profile-phone">
                <input id="profile-phone" className="form-control" value={profile.phone} onChange={(e) => setProfile({ ...profile, phone: e.target.value })} />
              </Field>
              <Field label="Email" htmlFor="profile-email">
                <input id="profile-email" type="email" className="form-control" value={profile.email} onChange={(e) => setProfile({ ...profile, email: e.target.value })} />
              </Field>
              <Field label="Délai de paiement (jours)" htmlFor="profile-terms">
                <input id="profile-terms" type="number" min={0} className="form-control" value={profile.terms} onChange={(e) => setProfile({ ...profile, terms: e.target.value })} />
              </Field>
              <div className="form-check mb-3">
                <input id="sup-active" type="checkbox" className="form-check-input" checked={profile.is_active} onChange={(e) => setProfile({ ...profile, is_active: e.target.checked })} />
                <label className="form-check-label" htmlFor="sup-active">
                  Fournisseur actif
                </label>
              </div>
              <Field label="Notes" htmlFor="profile-notes">
                <textarea id="profile-notes" className="form-control" rows={2} value={profile.notes} onChange={(e) => setProfile({ ...profile, notes: e.target.value })} />
              </Field>
              <button type="submit" className="btn btn-primary" disabled={busy || profile.name.trim() === ''}>
                Enregistrer
              </button>
            </form>
          </Card>
          <Card title="Solde">
            <div className={'fs-3 fw-semibold ' + (balance > ZERO ? 'text-danger' : 'text-success')} data-testid="supplier-balance">
              {formatGnf(supplier.balance)}
            </div>
            <div className={balance > ZERO ? 'text-muted' : 'text-success'}>{balance > ZERO ? 'Montant dû à ce fournisseur' : 'À jour'}</div>
          </Card>
        </div>
        <div className="col-lg-8">
          <Card
            title="Grand livre fournisseur"
            actions={
              <button type="button" className="btn btn-sm btn-light" onClick={() => void openSupplierDocument('statement', supplier.id, fail)}>
                <i className="ri-file-pdf-line me-1" aria-hidden="true" />
                Relevé PDF
              </button>
            }
          >
            <LedgerTable
              entries={data.ledger}
              actions={(entry) => <RowActionItem icon="ri-file-pdf-line" label="Bon de règlement (PDF)" onClick={() => void openVoucher(entry)} />}
            />
          </Card>
          <Card title="Factures fournisseur">
            <InvoiceTable
              invoices={data.invoices}
              actions={(invoice) => {
                const ack = acknowledgmentItem(data.ackEnabled, invoice, () => void openSupplierDocument('acknowledgment', invoice.id, fail));
                const cancel =
                  invoice.status === 'open' ? (
                    <RowActionItem icon="ri-close-line" tone="danger" label="Annuler la facture" onClick={() => cancelInvoice(invoice)} />
                  ) : null;
                return ack || cancel ? (
                  <>
                    {ack}
                    {cancel}
                  </>
                ) : null;
              }}
            />
            <h6 className="mt-4">Nouvelle facture</h6>
            <InvoiceForm idPrefix="invoice" busy={busy} onSave={(body) => write(() => createSupplierInvoice(supplier.id, body), 'Facture enregistrée.')} />
          </Card>
          <Card title="Nouveau règlement">
            <PaymentForm
              idPrefix="payment"
              busy={busy}
              accounts={data.accounts}
              rates={rates}
              onSave={(body) => write(() => createSupplierPayment(supplier.id, body), PAYMENT_SAVED)}
            />
          </Card>
          <Card title={'Bons de commande (' + data.orders.length + ')'}>
            <div className="table-responsive">
              <table className="table table-sm align-middle mb-0">
                <thead className="table-light">
                  <tr>
                    <th scope="col">Référence</th>
                    <th scope="col">Statut</th>
                    <th scope="col" className="text-end">
                      Montant
                    </th>
                    <th scope="col">Date</th>
                    <th scope="col">Actions</th>
                  </tr>
                </thead>
                <tbody>
                  {data.orders.length === 0 ? (
                    <tr>
                      <td colSpan={5} className="text-center text-muted py-3">
                        Aucun bon de commande.
                      </td>
                    </tr>
                  ) : (
                    data.orders.map((o) => (
                      <tr key={o.id}>
                        <td>{orderReference(o)}</td>
                        <td>
                          <span className={purchaseOrderBadge(o.status)}>{labelOf(PURCHASE_ORDER_STATUS_LABELS, o.status)}</span>
                        </td>
                        <td className="text-end">{formatGnf(o.total_amount)}</td>
                        <td>{frenchDate(o.created_at)}</td>
                        <td>
                          {(o.sent_at || o.received_at) && (
                            <RowActions>
                              {o.sent_at && (
                                <RowActionItem
                                  icon="ri-file-text-line"
                                  label="Bon de commande (PDF)"
                                  onClick={() => void openSupplierDocument('purchaseOrder', o.id, fail)}
                                />
                              )}
                              {o.received_at && (
                                <RowActionItem
                                  icon="ri-file-pdf-line"
                                  label="Bon de réception (PDF)"
                                  onClick={() => void openSupplierDocument('receiptVoucher', o.id, fail)}
                                />
                              )}
                            </RowActions>
                          )}
                        </td>
                      </tr>
                    ))
                  )}
                </tbody>
              </table>
            </div>
          </Card>
        </div>
      </div>
    </>
  );
}
