// Purchase orders: the list with its actions by status, the creation (line by line or by the grid),
// the edit of a draft, sending, receptions with cumulative quantities, cancellation, documents.
import { useCallback, useEffect, useMemo, useState } from 'react';
import type { Product } from '../catalogue';
import { errorMessage } from '../core/api';
import { useAuth } from '../core/auth';
import { Alert, AmountInput, DataTable, Modal, Notices, PageTitle, RowActionItem, RowActions, SearchSelect, type DataTableColumn } from '../core/components';
import { openApiPdf } from '../core/apiDocuments';
import { formatGnf, formatQty } from '../core/format';
import { parseMoney, ZERO } from '../core/money';
import { quantityOf, quantityText } from '../core/quantity';
import { cancelOrder, createOrder, fetchCurrencyRates, fetchOrders, fetchProducts, fetchStores, fetchSuppliers, receiveOrder, sendOrder, updateOrder } from './api';
import { QuantityInput } from './fields';
import { labelOf, PURCHASE_ORDER_STATUS_LABELS, purchaseOrderBadge } from './labels';
import { PurchaseOrderGridDialog } from './PurchaseOrderGridDialog';
import { PurchaseOrderLinesEditor } from './PurchaseOrderLinesEditor';
import type { CurrencyRate, NamedStore, OrderLineBody, PurchaseOrder, Supplier } from './records';
import {
  formatRate,
  isCompleteLine,
  isUsualPriceRefusal,
  linesOfOrder,
  linesToSend,
  mergeGridLines,
  midnightUtc,
  newStockLine,
  orderReference,
  rateOf,
  receptionLines,
  remainderOf,
  totalAfter,
  usualPriceQuestion,
  variantOptions,
  type PurchaseOrderLineInput,
} from './rules';

const MISSING_RATE = (currency: string) => 'Commande en ' + currency + ' : le taux de change (GNF pour 1 unité) est requis.';

// Sends the lines; a refusal for a price far from the usual one may be confirmed, and then every
// line goes again with `price_confirmed`.
export async function withUsualPriceGuard(
  send: (lines: OrderLineBody[]) => Promise<void>,
  lines: () => OrderLineBody[],
  confirmedLines: () => OrderLineBody[],
  ask: (question: string) => boolean = (q) => window.confirm(q),
): Promise<void> {
  try {
    await send(lines());
  } catch (e) {
    const message = errorMessage(e);
    if (!isUsualPriceRefusal(message) || !ask(usualPriceQuestion(message))) throw e;
    await send(confirmedLines());
  }
}

interface HeaderFields {
  expected: string;
  supplierRef: string;
  terms: string;
  currency: string;
  rate: string;
}

const EMPTY_HEADER: HeaderFields = { expected: '', supplierRef: '', terms: '', currency: 'GNF', rate: '' };

function CurrencyFields({
  idPrefix,
  fields,
  rates,
  onCurrency,
  onRate,
}: {
  idPrefix: string;
  fields: HeaderFields;
  rates: CurrencyRate[];
  onCurrency: (currency: string) => void;
  onRate: (rate: string) => void;
}) {
  return (
    <>
      <div className="col-md-3">
        <label className="form-label" htmlFor={idPrefix + '-currency'}>
          Devise de la commande
        </label>
        <select id={idPrefix + '-currency'} className="form-select" value={fields.currency} onChange={(e) => onCurrency(e.target.value)}>
          <option value="GNF">GNF</option>
          {rates.map((r) => (
            <option key={r.currency_code} value={r.currency_code}>
              {r.currency_code}
            </option>
          ))}
        </select>
      </div>
      {fields.currency !== 'GNF' && (
        <div className="col-md-3">
          <label className="form-label" htmlFor={idPrefix + '-rate'}>
            {'Taux (' + fields.currency + ' → GNF, pour 1 unité)'}
          </label>
          <AmountInput id={idPrefix + '-rate'} value={fields.rate} onChange={onRate} placeholder="17.5" />
        </div>
      )}
    </>
  );
}

function DatesAndTerms({ idPrefix, fields, onChange }: { idPrefix: string; fields: HeaderFields; onChange: (change: Partial<HeaderFields>) => void }) {
  return (
    <>
      <div className="col-md-4">
        <label className="form-label" htmlFor={idPrefix + '-expected'}>
          Livraison prévue
        </label>
        <input id={idPrefix + '-expected'} type="date" className="form-control" value={fields.expected} onChange={(e) => onChange({ expected: e.target.value })} />
      </div>
      <div className="col-md-4">
        <label className="form-label" htmlFor={idPrefix + '-ref'}>
          Réf. devis fournisseur
        </label>
        <input
          id={idPrefix + '-ref'}
          className="form-control"
          placeholder="ex : DEVIS-AG-2451"
          value={fields.supplierRef}
          onChange={(e) => onChange({ supplierRef: e.target.value })}
        />
      </div>
      <div className="col-md-4">
        <label className="form-label" htmlFor={idPrefix + '-terms'}>
          Paiement (jours)
        </label>
        <input
          id={idPrefix + '-terms'}
          type="number"
          min={0}
          max={365}
          placeholder="0"
          className="form-control"
          value={fields.terms}
          onChange={(e) => onChange({ terms: e.target.value })}
        />
      </div>
    </>
  );
}

function CurrencyNote({ currency }: { currency: string }) {
  if (currency === 'GNF') return null;
  return <p className="small text-muted">{'Coût unitaire en ' + currency + ', converti en GNF au taux ci-dessus.'}</p>;
}

function DialogError({ error, onClose }: { error: string; onClose: () => void }) {
  if (!error) return null;
  return (
    <Alert tone="danger" className="py-2 small" onClose={onClose}>
      {error}
    </Alert>
  );
}

const termsNumber = (text: string): number | null => (text.trim() === '' ? null : Number(text));

export function SupplierOrdersPage() {
  const { user } = useAuth();
  const [stores, setStores] = useState<NamedStore[]>([]);
  const [suppliers, setSuppliers] = useState<Supplier[]>([]);
  const [products, setProducts] = useState<Product[]>([]);
  const [orders, setOrders] = useState<PurchaseOrder[]>([]);
  const [ordersLoaded, setOrdersLoaded] = useState(false);
  const [rates, setRates] = useState<CurrencyRate[]>([]);
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  const [busy, setBusy] = useState(false);

  const [creating, setCreating] = useState(false);
  const [gridOpen, setGridOpen] = useState(false);
  const [supplierId, setSupplierId] = useState('');
  const [storeId, setStoreId] = useState('');
  const [header, setHeader] = useState<HeaderFields>(EMPTY_HEADER);
  const [lines, setLines] = useState<PurchaseOrderLineInput[]>([newStockLine()]);

  const [editing, setEditing] = useState<PurchaseOrder | null>(null);
  const [editHeader, setEditHeader] = useState<HeaderFields>(EMPTY_HEADER);
  const [editLines, setEditLines] = useState<PurchaseOrderLineInput[]>([]);

  const [sending, setSending] = useState<PurchaseOrder | null>(null);
  const [sendFields, setSendFields] = useState({ supplierRef: '', note: '' });

  const [receiving, setReceiving] = useState<PurchaseOrder | null>(null);
  const [reception, setReception] = useState({ date: '', deliveryRef: '', note: '' });
  const [typed, setTyped] = useState<Record<string, string>>({});

  const reloadOrders = useCallback(async () => {
    try {
      setOrders(await fetchOrders());
      setOrdersLoaded(true);
    } catch (e) {
      setError(errorMessage(e));
    }
  }, []);

  useEffect(() => {
    Promise.all([fetchStores(), fetchSuppliers(), fetchProducts()]).then(
      ([s, sup, p]) => {
        setStores(s);
        setSuppliers(sup);
        setProducts(p);
      },
      (e: unknown) => setError(errorMessage(e)),
    );
    void reloadOrders();
    fetchCurrencyRates().then(setRates, () => setRates([]));
  }, [reloadOrders]);

  const options = useMemo(() => variantOptions(products), [products]);
  const supplierChoices = useMemo(() => suppliers.map((s) => ({ value: s.id, label: s.name })), [suppliers]);
  const supplierName = (id: string | null | undefined) => (id ? (suppliers.find((s) => s.id === id)?.name ?? id) : '—');
  const storeName = (id: string) => stores.find((s) => s.id === id)?.name ?? id;

  // A supplier's usual currency replaces the order's, with that currency's rate.
  useEffect(() => {
    const usual = suppliers.find((s) => s.id === supplierId)?.currency_code;
    if (!usual) return;
    setHeader((h) => ({ ...h, currency: usual, rate: rateOf(usual, rates) }));
  }, [supplierId, suppliers, rates]);

  // Every write: busy, the texts cleared first; on success the text and the orders again.
  async function write(call: () => Promise<void>, text: string): Promise<boolean> {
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
    setBusy(false);
    await reloadOrders();
    return true;
  }

  async function create() {
    setError('');
    setSuccess('');
    const complete = lines.filter(isCompleteLine);
    if (!supplierId || !storeId || complete.length === 0) {
      setError('Choisissez un fournisseur, un magasin et au moins une ligne.');
      return;
    }
    const foreign = header.currency !== 'GNF';
    if (foreign && header.rate === '') {
      setError(MISSING_RATE(header.currency));
      return;
    }
    const body = (sent: OrderLineBody[]) => ({
      supplier_id: supplierId,
      store_id: storeId,
      ...(header.expected ? { expected_date: header.expected } : {}),
      ...(header.supplierRef ? { supplier_reference: header.supplierRef } : {}),
      ...(header.terms.trim() !== '' ? { payment_terms_days: Number(header.terms) } : {}),
      currency_code: header.currency,
      ...(foreign ? { fx_rate: header.rate } : {}),
      lines: sent,
    });
    const done = await write(
      () =>
        withUsualPriceGuard(
          (sent) => createOrder(body(sent)),
          () => linesToSend(lines),
          () => linesToSend(lines, true),
        ),
      'Bon de commande créé.',
    );
    if (!done) return;
    setLines([newStockLine()]);
    setHeader(EMPTY_HEADER);
    setCreating(false);
  }

  function openEdit(order: PurchaseOrder) {
    setError('');
    setEditing(order);
    setEditHeader({
      expected: order.expected_date ?? '',
      supplierRef: order.supplier_reference ?? '',
      terms: order.payment_terms_days ? String(order.payment_terms_days) : '',
      currency: order.currency_code || 'GNF',
      rate: order.fx_rate ?? '',
    });
    setEditLines(linesOfOrder(order));
  }

  async function saveEdit() {
    if (!editing) return;
    if (!editLines.some(isCompleteLine)) {
      setError('Le bon doit contenir au moins une ligne.');
      return;
    }
    const foreign = editHeader.currency !== 'GNF';
    if (foreign && editHeader.rate === '') {
      setError(MISSING_RATE(editHeader.currency));
      return;
    }
    const order = editing;
    const body = (sent: OrderLineBody[]) => ({
      expected_date: editHeader.expected || null,
      supplier_reference: editHeader.supplierRef || null,
      payment_terms_days: termsNumber(editHeader.terms),
      currency_code: editHeader.currency,
      fx_rate: foreign ? editHeader.rate : null,
      lines: sent,
    });
    const done = await write(
      () =>
        withUsualPriceGuard(
          (sent) => updateOrder(order.id, body(sent)),
          () => linesToSend(editLines),
          () => linesToSend(editLines, true),
        ),
      'Bon ' + orderReference(order) + ' modifié.',
    );
    if (done) setEditing(null);
  }

  function openSend(order: PurchaseOrder) {
    setError('');
    setSending(order);
    setSendFields({ supplierRef: order.supplier_reference ?? '', note: '' });
  }

  async function send() {
    if (!sending) return;
    const order = sending;
    const done = await write(
      () =>
        sendOrder(order.id, {
          ...(sendFields.supplierRef ? { supplier_reference: sendFields.supplierRef } : {}),
          ...(sendFields.note ? { note: sendFields.note } : {}),
        }),
      'Bon de commande envoyé.',
    );
    if (done) setSending(null);
  }

  function openReception(order: PurchaseOrder) {
    setError('');
    setReceiving(order);
    setReception({ date: '', deliveryRef: order.delivery_note_ref ?? '', note: '' });
    setTyped({});
  }

  async function receive() {
    if (!receiving) return;
    const checked = receptionLines(receiving.items, typed);
    if ('error' in checked) {
      setError(checked.error);
      return;
    }
    const order = receiving;
    const done = await write(
      () =>
        receiveOrder(order.id, {
          ...(reception.date ? { received_at: midnightUtc(reception.date) } : {}),
          ...(reception.deliveryRef ? { delivery_note_ref: reception.deliveryRef } : {}),
          ...(reception.note ? { note: reception.note } : {}),
          lines: checked.lines,
        }),
      'Réception enregistrée.',
    );
    if (done) setReceiving(null);
  }

  function cancel(order: PurchaseOrder) {
    void write(() => cancelOrder(order.id), 'Bon ' + orderReference(order) + ' annulé.');
  }

  const pdf = (path: string) => void openApiPdf(path, setError);

  const columns: DataTableColumn<PurchaseOrder>[] = [
    { key: 'ref', header: 'Réf.', sortable: true, value: (o) => orderReference(o), render: (o) => orderReference(o) },
    { key: 'supplier', header: 'Fournisseur', render: (o) => supplierName(o.supplier_id) },
    { key: 'store', header: 'Dépôt', render: (o) => storeName(o.store_id) },
    { key: 'expected', header: 'Livr. prévue', render: (o) => (o.expected_date ? new Date(o.expected_date + 'T00:00:00').toLocaleDateString('fr-FR') : '—') },
    {
      key: 'total',
      header: 'Total',
      headerClassName: 'text-end',
      className: 'text-end',
      sortable: true,
      value: (o) => Number(parseMoney(o.total_amount) ?? ZERO),
      render: (o) => (
        <>
          {formatGnf(o.total_amount)}
          {o.currency_code !== 'GNF' && (
            <div className="small text-muted">{'Commande en ' + o.currency_code + (o.fx_rate ? ' · taux ' + formatRate(o.fx_rate) : '')}</div>
          )}
        </>
      ),
    },
    {
      key: 'status',
      header: 'Statut',
      render: (o) => <span className={purchaseOrderBadge(o.status)}>{labelOf(PURCHASE_ORDER_STATUS_LABELS, o.status)}</span>,
    },
    {
      key: 'actions',
      header: 'Actions',
      headerClassName: 'text-end',
      className: 'text-end',
      render: (o) => (
        <RowActions>
          {o.status !== 'cancelled' && (
            <RowActionItem icon="ri-file-text-line" label="Bon de commande PDF" onClick={() => pdf(`/suppliers/orders/${encodeURIComponent(o.id)}/purchase-order.pdf`)} />
          )}
          {o.status === 'draft' && <RowActionItem icon="ri-pencil-line" label="Modifier" disabled={busy} onClick={() => openEdit(o)} />}
          {o.status === 'draft' && <RowActionItem icon="ri-send-plane-line" tone="primary" label="Envoyer" disabled={busy} onClick={() => openSend(o)} />}
          {(o.status === 'sent' || o.status === 'partially_received') && (
            <RowActionItem icon="ri-inbox-archive-line" tone="success" label="Réceptionner" disabled={busy} onClick={() => openReception(o)} />
          )}
          {(o.status === 'partially_received' || o.status === 'received') && (
            <RowActionItem
              icon="ri-file-pdf-line"
              tone="info"
              label="Bon de réception PDF"
              onClick={() => pdf(`/suppliers/orders/${encodeURIComponent(o.id)}/receipt-voucher.pdf`)}
            />
          )}
          {(o.status === 'draft' || o.status === 'sent') && (
            <RowActionItem icon="ri-close-line" tone="danger" label="Annuler" disabled={busy} onClick={() => cancel(o)} />
          )}
        </RowActions>
      ),
    },
  ];

  const dialogOpen = creating || editing !== null || sending !== null || receiving !== null;
  const clearError = () => setError('');

  return (
    <>
      <PageTitle title="Bons de commande" pageTitle="Fournisseurs" />
      <Notices error={dialogOpen ? '' : error} success={success} onCloseError={clearError} onCloseSuccess={() => setSuccess('')} />
      <DataTable
        title="Bons de commande"
        rows={orders}
        rowKey={(o) => o.id}
        loading={!ordersLoaded}
        searchAccessor={(o) => [orderReference(o), supplierName(o.supplier_id), o.supplier_reference ?? ''].join(' ')}
        searchPlaceholder="Rechercher un bon de commande..."
        emptyText="Aucun bon de commande."
        columns={columns}
        headerActions={
          <button
            type="button"
            className="btn btn-sm btn-primary"
            onClick={() => {
              setError('');
              setCreating(true);
            }}
          >
            <i className="ri-add-line" /> Nouveau bon de commande
          </button>
        }
      />

      <Modal
        open={creating}
        onClose={() => setCreating(false)}
        size="xl"
        title={'Nouveau bon de commande (' + orders.length + ' existants)'}
        footer={
          <>
            <button type="button" className="btn btn-light" onClick={() => setCreating(false)}>
              Annuler
            </button>
            <button type="button" className="btn btn-primary" disabled={busy} onClick={() => void create()}>
              Créer le bon de commande
            </button>
          </>
        }
      >
        <DialogError error={creating && !gridOpen ? error : ''} onClose={clearError} />
        <div className="row g-3 mb-3">
          <div className="col-md-6">
            <label className="form-label" htmlFor="po-supplier">
              Fournisseur
            </label>
            <SearchSelect id="po-supplier" value={supplierId} onChange={setSupplierId} options={supplierChoices} placeholder="Rechercher un fournisseur…" />
          </div>
          <div className="col-md-6">
            <label className="form-label" htmlFor="po-store">
              Dépôt de livraison
            </label>
            <select id="po-store" className="form-select" value={storeId} onChange={(e) => setStoreId(e.target.value)}>
              <option value="">— Dépôt —</option>
              {stores.map((s) => (
                <option key={s.id} value={s.id}>
                  {s.name}
                </option>
              ))}
            </select>
          </div>
          <DatesAndTerms idPrefix="po" fields={header} onChange={(change) => setHeader((h) => ({ ...h, ...change }))} />
          <CurrencyFields
            idPrefix="po"
            fields={header}
            rates={rates}
            onCurrency={(currency) => setHeader((h) => ({ ...h, currency, rate: rateOf(currency, rates) }))}
            onRate={(rate) => setHeader((h) => ({ ...h, rate }))}
          />
        </div>
        <button type="button" className="btn btn-sm btn-light mb-2" onClick={() => setGridOpen(true)}>
          <i className="ri-grid-line me-1" aria-hidden="true" />
          Saisir par grille
        </button>
        <CurrencyNote currency={header.currency} />
        <PurchaseOrderLinesEditor lines={lines} onChange={setLines} variantOptions={options} currencyCode={header.currency} />
      </Modal>

      <PurchaseOrderGridDialog
        open={gridOpen}
        products={products}
        currencyCode={header.currency}
        labels={{ first: user?.attribute_labels?.first || 'Taille', second: user?.attribute_labels?.second || 'Couleur' }}
        onClose={() => setGridOpen(false)}
        onApply={(grid) => setLines((current) => mergeGridLines(current, grid))}
      />

      <Modal
        open={editing !== null}
        onClose={() => setEditing(null)}
        size="xl"
        title={'Modifier — ' + (editing?.reference ?? '')}
        footer={
          <>
            <button type="button" className="btn btn-light" onClick={() => setEditing(null)}>
              Annuler
            </button>
            <button type="button" className="btn btn-primary" disabled={busy} onClick={() => void saveEdit()}>
              Enregistrer les modifications
            </button>
          </>
        }
      >
        <DialogError error={editing ? error : ''} onClose={clearError} />
        {editing && (
          <>
            <div className="row g-3 mb-3">
              <div className="col-md-6">
                <label className="form-label" htmlFor="po-edit-supplier">
                  Fournisseur
                </label>
                <input id="po-edit-supplier" className="form-control" readOnly value={supplierName(editing.supplier_id)} />
              </div>
              <div className="col-md-6">
                <label className="form-label" htmlFor="po-edit-store">
                  Dépôt de livraison
                </label>
                <input id="po-edit-store" className="form-control" readOnly value={storeName(editing.store_id)} />
              </div>
              <DatesAndTerms idPrefix="po-edit" fields={editHeader} onChange={(change) => setEditHeader((h) => ({ ...h, ...change }))} />
              <CurrencyFields
                idPrefix="po-edit"
                fields={editHeader}
                rates={rates}
                onCurrency={(currency) =>
                  setEditHeader((h) => ({ ...h, currency, rate: currency === 'GNF' ? '' : h.rate || rateOf(currency, rates) }))
                }
                onRate={(rate) => setEditHeader((h) => ({ ...h, rate }))}
              />
            </div>
            <CurrencyNote currency={editHeader.currency} />
            <PurchaseOrderLinesEditor lines={editLines} onChange={setEditLines} variantOptions={options} currencyCode={editHeader.currency} />
          </>
        )}
      </Modal>

      <Modal
        open={sending !== null}
        onClose={() => setSending(null)}
        title={
          <>
            <i className="ri-send-plane-line me-1" aria-hidden="true" />
            {'Envoyer — ' + (sending ? orderReference(sending) : '')}
          </>
        }
        footer={
          <>
            <button type="button" className="btn btn-light" onClick={() => setSending(null)}>
              Annuler
            </button>
            <button type="button" className="btn btn-primary" disabled={busy} onClick={() => void send()}>
              Marquer comme envoyé
            </button>
          </>
        }
      >
        <DialogError error={sending ? error : ''} onClose={clearError} />
        <div className="mb-3">
          <label className="form-label" htmlFor="po-send-ref">
            Réf. devis fournisseur
          </label>
          <input id="po-send-ref" className="form-control" value={sendFields.supplierRef} onChange={(e) => setSendFields({ ...sendFields, supplierRef: e.target.value })} />
        </div>
        <div>
          <label className="form-label" htmlFor="po-send-note">
            Note (canal d'envoi, contact…)
          </label>
          <textarea id="po-send-note" className="form-control" rows={2} value={sendFields.note} onChange={(e) => setSendFields({ ...sendFields, note: e.target.value })} />
        </div>
      </Modal>

      <Modal
        open={receiving !== null}
        onClose={() => setReceiving(null)}
        size="lg"
        title={
          <>
            <i className="ri-inbox-archive-line me-1" aria-hidden="true" />
            {'Réception — ' + (receiving ? orderReference(receiving) : '')}
          </>
        }
        footer={
          <>
            <button type="button" className="btn btn-light" onClick={() => setReceiving(null)}>
              Annuler
            </button>
            <button type="button" className="btn btn-success" disabled={busy} onClick={() => void receive()}>
              Enregistrer la réception
            </button>
          </>
        }
      >
        <DialogError error={receiving ? error : ''} onClose={clearError} />
        {receiving && (
          <>
            <div className="row g-3 mb-3">
              <div className="col-md-6">
                <label className="form-label" htmlFor="po-receive-date">
                  Date de réception
                </label>
                <input id="po-receive-date" type="date" className="form-control" value={reception.date} onChange={(e) => setReception({ ...reception, date: e.target.value })} />
              </div>
              <div className="col-md-6">
                <label className="form-label" htmlFor="po-receive-ref">
                  Réf. BL fournisseur
                </label>
                <input
                  id="po-receive-ref"
                  className="form-control"
                  value={reception.deliveryRef}
                  onChange={(e) => setReception({ ...reception, deliveryRef: e.target.value })}
                />
              </div>
            </div>
            <div className="table-responsive">
              <table className="table table-sm align-middle">
                <thead className="table-light">
                  <tr>
                    <th scope="col">Produit</th>
                    <th scope="col" className="text-end">
                      Commandé
                    </th>
                    <th scope="col" className="text-end">
                      Déjà reçu
                    </th>
                    <th scope="col">Reçu aujourd'hui</th>
                    <th scope="col" className="text-end">
                      Total après
                    </th>
                  </tr>
                </thead>
                <tbody>
                  {receiving.items.map((item) => {
                    if (item.variant_id === null)
                      return (
                        <tr key={item.id}>
                          <td>
                            {item.label} <span className="badge bg-light text-dark">libre</span>
                          </td>
                          <td className="text-end">{String(item.quantity)}</td>
                          <td className="text-end">{String(item.received_qty)}</td>
                          <td colSpan={2} className="text-muted small">
                            Facturée avec la première réception de marchandise, sans entrée en stock.
                          </td>
                        </tr>
                      );
                    const variantId = item.variant_id;
                    const remainder = remainderOf(item);
                    const after = totalAfter(item, typed[variantId] ?? '');
                    return (
                      <tr key={item.id}>
                        <td className="fw-semibold">{item.label}</td>
                        <td className="text-end">{String(item.quantity)}</td>
                        <td className="text-end">{String(item.received_qty)}</td>
                        <td>
                          <div className="input-group input-group-sm" style={{ maxWidth: 180 }}>
                            <QuantityInput
                              className="form-control form-control-sm"
                              label={'Reçu aujourd’hui : ' + item.label}
                              min="0"
                              max={quantityText(remainder)}
                              placeholder="0"
                              value={typed[variantId] ?? ''}
                              onChange={(text) => setTyped((t) => ({ ...t, [variantId]: text }))}
                            />
                            <button
                              type="button"
                              className="btn btn-light"
                              title={'Recevoir le reste (' + quantityText(remainder) + ')'}
                              aria-label={'Recevoir le reste (' + quantityText(remainder) + ')'}
                              disabled={quantityOf(item.received_qty) >= quantityOf(item.quantity)}
                              onClick={() => setTyped((t) => ({ ...t, [variantId]: quantityText(remainder) }))}
                            >
                              <i className="ri-check-double-line" />
                            </button>
                          </div>
                        </td>
                        <td className={'text-end' + (after > quantityOf(item.quantity) ? ' text-danger fw-semibold' : '')}>{formatQty(quantityText(after))}</td>
                      </tr>
                    );
                  })}
                </tbody>
              </table>
            </div>
            <label className="form-label" htmlFor="po-receive-note">
              Note (écarts, réserves…)
            </label>
            <textarea id="po-receive-note" className="form-control" rows={2} value={reception.note} onChange={(e) => setReception({ ...reception, note: e.target.value })} />
          </>
        )}
      </Modal>
    </>
  );
}
