// One customer order: its summary, lines with the stock that can serve them, delivery notes,
// invoices and settlement; confirmation, partial deliveries, adjustment and cancellation. One busy
// flag holds every action of the page (the invoices card has its own).
import { useCallback, useEffect, useRef, useState } from 'react';
import { Link, useLocation, useParams } from 'react-router-dom';
import { errorMessage, isNetworkError } from '../core/api';
import { PageTitle, RowActionItem, RowActions } from '../core/components';
import { formatGnf } from '../core/format';
import { amountInputText } from '../core/money';
import { quantityOf, quantityText } from '../core/quantity';
import {
  adjustOrder,
  cancelDeliveryBonus,
  cancelOrder,
  confirmOrder,
  deliverOrder,
  fetchDistributionCustomers,
  fetchEmployees,
  fetchOrder,
  fetchOrderPayments,
  fetchSettlement,
  fetchStores,
  fetchTreasuryAccounts,
  orderDocuments,
  payOrder,
  refundOrder,
  repayCustomer,
} from './api';
import { DeliveryDialog } from './DeliveryDialog';
import { orderStatusLook, settlementStatusLook } from './labels';
import { OrderInvoicesCard } from './OrderInvoicesCard';
import { OrderSettlementCard, RefundDialog, type MoneyActions } from './OrderSettlementCard';
import { Badge, PageNotices, pdfOpener, Spinner } from './parts';
import type { DistributionCustomer, Employee, NamedStore, OrderPayment, OrderSettlement, SalesOrder, SalesOrderItem, TreasuryAccount } from './records';
import {
  availabilityOf,
  deliveryBody,
  deliveryPrefill,
  frDate,
  isPositive,
  money,
  newPaymentKey,
  NO_DELIVERY_QUANTITY,
  packagingEquivalent,
  packagingLabel,
  paymentBody,
  referenceOf,
  refundBody,
  refundDone,
  repaymentBody,
  typedDeliveryQuantity,
  type DeliveryQuantities,
  type MoneyForm,
  type RefundForm,
} from './rules';

interface Lists {
  customers: DistributionCustomer[];
  stores: NamedStore[];
  accounts: TreasuryAccount[];
  employees: Employee[];
}

const NO_LISTS: Lists = { customers: [], stores: [], accounts: [], employees: [] };
const deliverable = (o: SalesOrder) => o.status === 'confirmed' || o.status === 'partially_delivered';

// A payment key stays until the server has answered with it: a lost reply leaves it for the retry.
function keyAfter(error: unknown, key: string): string {
  return error !== null && isNetworkError(error) ? key : newPaymentKey();
}

function AvailabilityPill({ item, delivered }: { item: SalesOrderItem; delivered: boolean }) {
  const a = availabilityOf(item, delivered);
  return (
    <span
      data-testid="availability"
      // The emphasis text on the subtle background keeps its contrast in every tone, yellow included.
      className={`text-${a.tone}-emphasis bg-${a.tone}-subtle`}
      style={{
        fontWeight: 700,
        fontSize: 12,
        borderRadius: 10,
        padding: '2px 8px',
        whiteSpace: 'nowrap',
      }}
    >
      {quantityText(a.available)} / {quantityText(a.remaining)}
      {a.percent < 100 && <span style={{ fontWeight: 400 }}> ({a.percent}%)</span>}
    </span>
  );
}

function LinesCard({ order }: { order: SalesOrder }) {
  const items = order.items ?? [];
  const started = order.status !== 'quote' && order.status !== 'confirmed';
  const delivered = order.status === 'delivered';
  return (
    <div className="card">
      <div className="card-header">
        <h5 className="card-title mb-0">Lignes ({items.length})</h5>
      </div>
      <div className="card-body p-0">
        {items.length === 0 ? (
          <p className="text-muted p-3 mb-0">Aucune ligne.</p>
        ) : (
          <div className="table-responsive">
            <table className="table align-middle mb-0" data-testid="order-lines">
              <thead className="table-light">
                <tr>
                  <th scope="col">Produit</th>
                  <th scope="col">Commandé</th>
                  {started && <th scope="col">Livré</th>}
                  <th scope="col">Disponible</th>
                  <th scope="col" className="text-end">
                    Prix unitaire
                  </th>
                  <th scope="col" className="text-end">
                    Total ligne
                  </th>
                </tr>
              </thead>
              <tbody>
                {items.map((item) => {
                  const remains = quantityOf(item.remaining_qty) > 0n;
                  return (
                    <tr key={item.id}>
                      <td>
                        <strong>{item.label}</strong>
                        {item.packaging_name && <div className="small text-muted">{packagingLabel(item)}</div>}
                      </td>
                      <td>
                        {quantityText(quantityOf(item.quantity))}
                        <div className="small text-muted">{packagingEquivalent(item.quantity, item)}</div>
                      </td>
                      {started && (
                        <td>
                          <span className={remains ? 'fw-bold text-warning' : 'text-success'}>{quantityText(quantityOf(item.delivered_qty))}</span>
                          {remains && <small className="text-muted ms-1">(reste {quantityText(quantityOf(item.remaining_qty))})</small>}
                        </td>
                      )}
                      <td>{delivered ? <span className="text-success fw-bold">✓</span> : <AvailabilityPill item={item} delivered={delivered} />}</td>
                      <td className="text-end">{formatGnf(item.unit_price)}</td>
                      <td className="text-end">{formatGnf(item.line_total)}</td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </div>
        )}
      </div>
    </div>
  );
}

export function DistributionOrderDetailPage() {
  const { id = '' } = useParams();
  const location = useLocation();
  const wantsDelivery = (location.state as { openDelivery?: boolean } | null)?.openDelivery === true;
  const [order, setOrder] = useState<SalesOrder | null>(null);
  const [lists, setLists] = useState<Lists>(NO_LISTS);
  const [settlement, setSettlement] = useState<OrderSettlement | null>(null);
  const [payments, setPayments] = useState<OrderPayment[]>([]);
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  const [busy, setBusy] = useState(false);
  const [delivering, setDelivering] = useState(false);
  const [quantities, setQuantities] = useState<DeliveryQuantities>({});
  const [employeeId, setEmployeeId] = useState('');
  const [refund, setRefund] = useState<RefundForm & { open: boolean }>({ open: false, suggested: '', amount: '', mode: 'credit', account_id: '', note: '' });
  const keys = useRef({ pay: newPaymentKey(), repay: newPaymentKey(), refund: newPaymentKey() });
  const autoOpened = useRef(false);

  const loadSettlement = useCallback(async () => {
    try {
      const [s, p] = await Promise.all([fetchSettlement(id), fetchOrderPayments(id)]);
      setSettlement(s);
      setPayments(p);
    } catch {
      setSettlement(null);
    }
  }, [id]);

  const load = useCallback(async (): Promise<SalesOrder | null> => {
    void loadSettlement();
    try {
      const [o, customers, stores, accounts, employees] = await Promise.all([
        fetchOrder(id),
        fetchDistributionCustomers(),
        fetchStores(),
        fetchTreasuryAccounts(),
        fetchEmployees(),
      ]);
      setOrder(o);
      setLists({ customers, stores, accounts, employees });
      return o;
    } catch (e) {
      setError(errorMessage(e));
      return null;
    }
  }, [id, loadSettlement]);

  function openDelivery(o: SalesOrder) {
    setQuantities(deliveryPrefill(o.items ?? []));
    setDelivering(true);
  }

  useEffect(() => {
    void load().then((o) => {
      if (!o || autoOpened.current) return;
      autoOpened.current = true;
      if (wantsDelivery && deliverable(o)) openDelivery(o);
    });
    // The navigation's request is read once, with the first load.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [load]);

  function openRefund(amount: string) {
    setRefund((was) => ({ ...was, open: true, suggested: amount, amount: amountInputText(amount) }));
  }

  // Runs one action of the page: the messages cleared, the busy flag held; the failure shown.
  async function run<T>(call: () => Promise<T>, clearSuccess = true): Promise<{ ok: true; value: T } | { ok: false; error: unknown }> {
    setError('');
    if (clearSuccess) setSuccess('');
    setBusy(true);
    try {
      return { ok: true, value: await call() };
    } catch (e) {
      setError(errorMessage(e));
      return { ok: false, error: e };
    } finally {
      setBusy(false);
    }
  }

  async function confirmOrCancel(action: 'confirm' | 'cancel') {
    if (!order) return;
    if (!window.confirm(action === 'confirm' ? 'Confirmer cette commande ?' : 'Annuler cette commande ?')) return;
    const done = await run(() => (action === 'confirm' ? confirmOrder(order.id).then(() => null) : cancelOrder(order.id)));
    if (!done.ok) return;
    setSuccess('Commande ' + (order.reference ?? '') + ' ' + (action === 'confirm' ? 'confirmé' : 'annulé') + '.');
    const due = done.value?.refund_due;
    if (action === 'cancel' && isPositive(due)) {
      openRefund(due ?? '');
      setSuccess('Commande annulée. Avoir émis ; ' + formatGnf(due) + ' à rembourser au client.');
    }
    void load();
  }

  async function submitDelivery() {
    if (!order) return;
    const body = deliveryBody(order.items ?? [], quantities, employeeId);
    if (!body) {
      setError(NO_DELIVERY_QUANTITY);
      return;
    }
    const done = await run(() => deliverOrder(order.id, body), false);
    if (!done.ok) return;
    setDelivering(false);
    setSuccess('Livraison partielle enregistrée.');
    void load();
  }

  async function adjust() {
    if (!order) return;
    if (!window.confirm('Réajuster la commande aux quantités livrées et la clôturer ?')) return;
    const done = await run(() => adjustOrder(order.id), false);
    if (!done.ok) return;
    setOrder(done.value.order);
    if (isPositive(done.value.refund_due)) {
      openRefund(done.value.refund_due);
      setSuccess('Commande réajustée. Remboursement à traiter : ' + formatGnf(done.value.refund_due));
    } else {
      setSuccess('Commande réajustée et clôturée.');
    }
  }

  async function cancelBonus(deliveryId: string) {
    if (!window.confirm('Annuler la prime de distribution générée pour ce BL ?')) return;
    const done = await run(() => cancelDeliveryBonus(deliveryId));
    if (done.ok) setSuccess('Prime de distribution annulée.');
  }

  const money$: MoneyActions = {
    busy,
    pay: async (form: MoneyForm) => {
      if (!order) return false;
      const key = keys.current.pay;
      const done = await run(() => payOrder(order.id, paymentBody(form, key)));
      keys.current.pay = keyAfter(done.ok ? null : done.error, key);
      if (!done.ok) return false;
      setSuccess('Règlement enregistré.');
      void loadSettlement();
      return true;
    },
    repay: async (form: MoneyForm) => {
      if (!order) return false;
      const key = keys.current.repay;
      const done = await run(() => repayCustomer(order.customer_id, repaymentBody(form, order.id, key)));
      keys.current.repay = keyAfter(done.ok ? null : done.error, key);
      if (!done.ok) return false;
      setSuccess('Remboursement enregistré.');
      void loadSettlement();
      return true;
    },
    openRefund: () => order && openRefund(order.refund_due ?? '0'),
  };

  async function submitRefund() {
    if (!order) return;
    const key = keys.current.refund;
    const done = await run(() => refundOrder(order.id, refundBody(refund, key)), false);
    keys.current.refund = keyAfter(done.ok ? null : done.error, key);
    if (!done.ok) return;
    setRefund((was) => ({ ...was, open: false }));
    setSuccess(refundDone(refund));
    void load();
  }

  if (!order && error) return <div className="alert alert-danger">{error}</div>;
  if (!order) return <Spinner />;

  const openPdf = pdfOpener(setError);
  const customerNames = new Map(lists.customers.map((c) => [c.id, c.name]));
  const storeNames = new Map(lists.stores.map((s) => [s.id, s.name]));
  const quote = order.status === 'quote';
  const deliveries = order.deliveries ?? [];

  return (
    <>
      <PageTitle title="Commande" pageTitle="Ventes" parentTo="/distribution/orders" />
      <PageNotices error={error} success={success} onCloseError={() => setError('')} onCloseSuccess={() => setSuccess('')} />
      <div className="row">
        <div className="col-xl-4">
          <div className="card">
            <div className="card-header">
              <h5 className="card-title mb-0">Réf. {order.reference ?? '—'}</h5>
            </div>
            <div className="card-body">
              <div className="text-center mb-3">
                <Badge look={orderStatusLook(order.status)} />
              </div>
              <table className="table table-sm mb-3" data-testid="order-summary">
                <tbody>
                  <tr>
                    <th scope="row">Client</th>
                    <td>{customerNames.get(order.customer_id) ?? order.customer_id}</td>
                  </tr>
                  <tr>
                    <th scope="row">Dépôt</th>
                    <td>{storeNames.get(order.store_id) ?? order.store_id}</td>
                  </tr>
                  <tr>
                    <th scope="row">Total</th>
                    <td className="fw-bold">{formatGnf(order.total_amount)}</td>
                  </tr>
                  {money(order.discount_amount) > 0n && (
                    <tr>
                      <th scope="row">Remise accordée</th>
                      <td data-testid="order-discount">
                        − {formatGnf(order.discount_amount)} <small className="text-muted">(déjà déduite des prix)</small>
                      </td>
                    </tr>
                  )}
                  <tr>
                    <th scope="row">Crédit</th>
                    <td>{order.on_credit ? 'Oui' : 'Non'}</td>
                  </tr>
                  <tr>
                    <th scope="row">Échéance</th>
                    <td>{order.due_date ?? '—'}</td>
                  </tr>
                  {settlement && (
                    <tr>
                      <th scope="row">Règlement</th>
                      <td>
                        <Badge look={settlementStatusLook(settlement.status)} />
                      </td>
                    </tr>
                  )}
                  {order.invoice_number && (
                    <tr>
                      <th scope="row">Facture</th>
                      <td className="fw-bold">{order.invoice_number}</td>
                    </tr>
                  )}
                </tbody>
              </table>
              <button type="button" className="btn btn-light w-100 mb-2" onClick={() => openPdf(orderDocuments.quote(order.id))}>
                <i className="ri-file-pdf-line me-1" aria-hidden="true" />
                {quote ? 'Devis PDF' : 'Bon de commande PDF'}
              </button>
              <div className="d-flex flex-wrap gap-2">
                <Link to="/distribution/orders" className={'btn btn-light' + (busy ? ' disabled' : '')} aria-disabled={busy || undefined}>
                  Retour
                </Link>
                {quote && (
                  <button type="button" className="btn btn-primary" disabled={busy} onClick={() => void confirmOrCancel('confirm')}>
                    Confirmer
                  </button>
                )}
                {deliverable(order) && (
                  <button type="button" className="btn btn-success" disabled={busy} onClick={() => openDelivery(order)}>
                    Livrer
                  </button>
                )}
                {order.status === 'partially_delivered' && (
                  <button type="button" className="btn btn-warning" disabled={busy} onClick={() => void adjust()}>
                    Réajuster et clôturer
                  </button>
                )}
                {(quote || order.status === 'confirmed') && (
                  <button type="button" className="btn btn-outline-danger" disabled={busy} onClick={() => void confirmOrCancel('cancel')}>
                    Annuler
                  </button>
                )}
              </div>
            </div>
          </div>
        </div>
        <div className="col-xl-8 d-flex flex-column gap-3">
          <LinesCard order={order} />
          {deliveries.length > 0 && (
            <div className="card">
              <div className="card-header">
                <h5 className="card-title mb-0">Livraisons ({deliveries.length})</h5>
              </div>
              <div className="card-body p-0">
                <div className="table-responsive">
                  <table className="table align-middle mb-0" data-testid="order-deliveries">
                    <thead className="table-light">
                      <tr>
                        <th scope="col">Bon de livraison</th>
                        <th scope="col">Date</th>
                        <th scope="col">Facture</th>
                        <th scope="col" className="text-end">
                          Montant
                        </th>
                        <th scope="col">
                          <span className="visually-hidden">Actions</span>
                        </th>
                      </tr>
                    </thead>
                    <tbody>
                      {deliveries.map((d) => (
                        <tr key={d.id}>
                          <td>{referenceOf(d.reference, d.id)}</td>
                          <td>{frDate(d.delivered_at)}</td>
                          <td>
                            {d.invoice_id ? (
                              <span className="badge bg-success-subtle text-success">Facturé</span>
                            ) : d.legacy_accounted ? (
                              <span className="badge bg-light text-muted">Ancienne facture</span>
                            ) : (
                              <span className="badge bg-warning-subtle text-warning">À facturer</span>
                            )}
                          </td>
                          <td className="text-end">{formatGnf(d.total_amount)}</td>
                          <td className="text-end">
                            <RowActions>
                              <RowActionItem icon="ri-file-pdf-line" label="Bon de livraison (PDF)" onClick={() => openPdf(orderDocuments.deliveryNote(d.id))} />
                              {d.employee_id && (
                                <RowActionItem icon="ri-close-circle-line" tone="danger" label="Annuler la prime" disabled={busy} onClick={() => void cancelBonus(d.id)} />
                              )}
                            </RowActions>
                          </td>
                        </tr>
                      ))}
                    </tbody>
                  </table>
                </div>
              </div>
            </div>
          )}
          <OrderInvoicesCard order={order} refreshKey={deliveries.length * 1000 + payments.length} openPdf={openPdf} onInvoiced={() => void load()} />
          {settlement && <OrderSettlementCard order={order} settlement={settlement} payments={payments} accounts={lists.accounts} actions={money$} />}
        </div>
      </div>
      {delivering && (
        <DeliveryDialog
          order={order}
          quantities={quantities}
          employeeId={employeeId}
          employees={lists.employees}
          busy={busy}
          error={error}
          onCloseError={() => setError('')}
          onQuantity={(itemId, text) => {
            const item = (order.items ?? []).find((i) => i.id === itemId);
            if (item) setQuantities((was) => ({ ...was, [itemId]: typedDeliveryQuantity(text, item) }));
          }}
          onEmployee={setEmployeeId}
          onClose={() => setDelivering(false)}
          onSubmit={() => void submitDelivery()}
        />
      )}
      {refund.open && (
        <RefundDialog
          form={refund}
          accounts={lists.accounts}
          busy={busy}
          error={error}
          onCloseError={() => setError('')}
          onChange={(form) => setRefund((was) => ({ ...was, ...form }))}
          onClose={() => setRefund((was) => ({ ...was, open: false }))}
          onSubmit={() => void submitRefund()}
        />
      )}
    </>
  );
}
