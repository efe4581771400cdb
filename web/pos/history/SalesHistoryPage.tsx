// The sales of the shop: filters, the paid total, receipt and invoice again, and from a sale's
// detail its refund, a return against a credit note, the hand-over of goods still to collect and
// an exchange; an open sale goes back to the register.
import { useCallback, useEffect, useState } from 'react';
import { errorMessage } from '../../core/api';
import { Alert, Card, DataTable, Field, Modal, PageTitle, RowActionItem, RowActions, type DataTableColumn } from '../../core/components';
import { openDocumentBlob } from '../../core/documents';
import { formatDateTime, formatGnf } from '../../core/format';
import { formatMoneyGnf, parseMoney, ZERO } from '../../core/money';
import { formatQuantity } from '../../core/quantity';
import type { Store } from '../../core/records';
import { SALE_CHANNEL_LABELS, SALE_STATUS_LABELS, labelOf } from '../../core/vocabulary';
import { printTicket } from '../../printing';
import { fetchInvoicePdf, fetchReceipt, fetchStores } from '../api';
import { HandoverModal } from '../HandoverModal';
import type { Sale } from '../records';
import { fetchCreditNotePdf, fetchSales, fetchTreasuryAccounts, postReturn, refundSale } from './api';
import { ReturnBadge, StatusBadge } from './badges';
import { ExchangeModal } from './ExchangeModal';
import { NO_FILTERS, type SalesFilters, type TreasuryAccount } from './records';
import { EMPTY_RETURN, ReturnModal, type ReturnForm } from './ReturnModal';
import { articleCount, FILTER_STATUSES, paidSales, paidTotal, quantityLines, refundModesFor, rowActions, saleName, searchText, storeNameOf } from './rules';
import { SaleDetailModal } from './SaleDetailModal';

export const NOTHING_TO_RETURN = 'Indiquez au moins une quantité à retourner.';

export function SalesHistoryPage() {
  const [sales, setSales] = useState<Sale[]>([]);
  const [stores, setStores] = useState<Store[]>([]);
  const [accounts, setAccounts] = useState<TreasuryAccount[]>([]);
  const [error, setError] = useState('');
  const [returnError, setReturnError] = useState('');
  const [loading, setLoading] = useState(true);
  const [filters, setFilters] = useState<SalesFilters>(NO_FILTERS);
  const [selected, setSelected] = useState<Sale | null>(null);
  const [confirmRefund, setConfirmRefund] = useState(false);
  const [refunding, setRefunding] = useState(false);
  const [refundReason, setRefundReason] = useState('');
  const [returnOpen, setReturnOpen] = useState(false);
  const [returnForm, setReturnForm] = useState<ReturnForm>(EMPTY_RETURN);
  const [handoverSale, setHandoverSale] = useState<Sale | null>(null);
  const [exchangeSale, setExchangeSale] = useState<Sale | null>(null);

  const load = useCallback(async (applied: SalesFilters) => {
    setLoading(true);
    setError('');
    try {
      setSales(await fetchSales(applied));
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    fetchStores().then(setStores, () => undefined);
    fetchTreasuryAccounts().then(setAccounts, () => undefined);
    void load(NO_FILTERS);
  }, [load]);

  const reload = () => load(filters);
  const storeName = (id: string) => storeNameOf(stores, id);

  const printReceipt = async (sale: Sale) => {
    try {
      const receipt = await fetchReceipt(sale.id);
      await printTicket(receipt.data, receipt.text);
    } catch (e) {
      setError(errorMessage(e));
    }
  };

  const showInvoice = async (sale: Sale) => {
    try {
      openDocumentBlob(new Blob([await fetchInvoicePdf(sale.id)], { type: 'application/pdf' }));
    } catch (e) {
      setError(errorMessage(e));
    }
  };

  const refund = async () => {
    if (!selected) return;
    setRefunding(true);
    try {
      const done = await refundSale(selected.id, refundReason === '' ? null : refundReason);
      setSelected(done);
      setConfirmRefund(false);
      setRefundReason('');
      void reload();
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setRefunding(false);
    }
  };

  const openReturn = () => {
    if (!selected) return;
    setReturnForm({
      ...EMPTY_RETURN,
      mode: refundModesFor(selected)[0] ?? EMPTY_RETURN.mode,
      quantities: Object.fromEntries(selected.items.map((i) => [i.id, ''])),
    });
    setReturnError('');
    setReturnOpen(true);
  };

  const sendReturn = async () => {
    if (!selected) return;
    const lines = quantityLines(selected.items, returnForm.quantities);
    if (lines.length === 0) {
      setReturnError(NOTHING_TO_RETURN);
      return;
    }
    setLoading(true);
    setReturnError('');
    let returned = false;
    try {
      const reason = returnForm.reason.trim();
      const done = await postReturn(selected.id, {
        lines,
        reason: reason === '' ? null : reason,
        refund_mode: returnForm.mode,
        account_id: returnForm.mode === 'cash' && returnForm.accountId !== '' ? returnForm.accountId : null,
      });
      returned = true;
      setReturnOpen(false);
      setSelected(null);
      await reload();
      const pdf = await fetchCreditNotePdf(done.id);
      if (pdf) openDocumentBlob(pdf);
    } catch (e) {
      // Refused: said in the dialog still open; once the return is made, on the page.
      if (returned) setError(errorMessage(e));
      else setReturnError(errorMessage(e));
    } finally {
      setLoading(false);
    }
  };

  const columns: DataTableColumn<Sale>[] = [
    {
      key: 'receipt',
      header: 'N° Ticket',
      sortable: true,
      value: (s) => s.receipt_number ?? '',
      render: (s) => (
        <button type="button" className="btn btn-link p-0" onClick={() => setSelected(s)}>
          {s.receipt_number ?? <em>brouillon</em>}
        </button>
      ),
    },
    { key: 'date', header: 'Date', sortable: true, value: (s) => s.created_at, render: (s) => formatDateTime(s.created_at) },
    { key: 'store', header: 'Magasin', render: (s) => storeName(s.store_id) },
    { key: 'channel', header: 'Canal', render: (s) => labelOf(SALE_CHANNEL_LABELS, s.channel) },
    {
      key: 'status',
      header: 'Statut',
      render: (s) => (
        <span className="d-inline-flex gap-1">
          <StatusBadge status={s.status} />
          {s.has_returns && <ReturnBadge />}
        </span>
      ),
    },
    { key: 'articles', header: 'Articles', className: 'text-end', headerClassName: 'text-end', render: (s) => formatQuantity(articleCount(s)) },
    {
      key: 'discount',
      header: 'Remise',
      render: (s) => ((parseMoney(s.discount_amount) ?? ZERO) > ZERO ? '− ' + formatGnf(s.discount_amount) : '—'),
    },
    {
      key: 'total',
      header: 'Total',
      sortable: true,
      value: (s) => Number(s.total_amount),
      render: (s) => <strong>{formatGnf(s.total_amount)}</strong>,
    },
    { key: 'actions', header: 'Actions', render: (s) => <RowActions>{actionItems(s)}</RowActions> },
  ];

  function actionItems(sale: Sale) {
    return rowActions(sale).map((action) => {
      switch (action) {
        case 'receipt':
          return <RowActionItem key={action} icon="ri-printer-line" label="Imprimer le ticket de caisse (thermique)" onClick={() => void printReceipt(sale)} />;
        case 'invoice':
          return <RowActionItem key={action} icon="ri-file-pdf-line" label="Facture PDF (A4, en-tête légal)" onClick={() => void showInvoice(sale)} />;
        case 'handover':
          return <RowActionItem key={action} icon="ri-hand-coin-line" tone="success" label="Remise au client" onClick={() => setHandoverSale(sale)} />;
        case 'exchange':
          return <RowActionItem key={action} icon="ri-exchange-line" tone="primary" label="Échanger des articles" onClick={() => setExchangeSale(sale)} />;
        case 'resume':
          return (
            <RowActionItem
              key={action}
              icon="ri-shopping-basket-2-line"
              tone="primary"
              label="Reprendre ce panier à la caisse"
              to={'/pos?resume=' + encodeURIComponent(sale.id)}
            />
          );
      }
    });
  }

  const paid = paidSales(sales);
  const setFilter = (patch: Partial<SalesFilters>) => setFilters((f) => ({ ...f, ...patch }));

  return (
    <>
      <PageTitle title="Historique des ventes" pageTitle="Ventes" />
      {error && (
        <Alert tone="danger" onClose={() => setError('')}>
          {error}
        </Alert>
      )}
      <Card>
        <form
          className="row g-2 align-items-end"
          onSubmit={(e) => {
            e.preventDefault();
            void reload();
          }}
        >
          <Field col={3} label="Magasin" htmlFor="history-store">
            <select id="history-store" className="form-select" value={filters.storeId} onChange={(e) => setFilter({ storeId: e.target.value })}>
              <option value="">Tous</option>
              {stores.map((s) => (
                <option key={s.id} value={s.id}>
                  {s.name}
                </option>
              ))}
            </select>
          </Field>
          <Field col={3} label="Statut" htmlFor="history-status">
            <select id="history-status" className="form-select" value={filters.status} onChange={(e) => setFilter({ status: e.target.value })}>
              <option value="">Tous</option>
              {FILTER_STATUSES.map((code) => (
                <option key={code} value={code}>
                  {SALE_STATUS_LABELS[code]}
                </option>
              ))}
            </select>
          </Field>
          <Field col={2} label="Du" htmlFor="history-from">
            <input id="history-from" type="date" className="form-control" value={filters.dateFrom} onChange={(e) => setFilter({ dateFrom: e.target.value })} />
          </Field>
          <Field col={2} label="Au" htmlFor="history-to">
            <input id="history-to" type="date" className="form-control" value={filters.dateTo} onChange={(e) => setFilter({ dateTo: e.target.value })} />
          </Field>
          <div className="col-md-2 mb-3">
            <button type="submit" className="btn btn-primary w-100" disabled={loading}>
              Filtrer
            </button>
          </div>
        </form>
      </Card>
      {sales.length > 0 && (
        <div className="d-flex flex-wrap gap-2 mb-3" data-testid="history-totals">
          <span className="badge bg-success-subtle text-success fs-6">{paid.length + ' vente(s) encaissée(s)'}</span>
          <span className="badge bg-primary-subtle text-primary fs-6">{'Total encaissé\u00a0: ' + formatMoneyGnf(paidTotal(sales))}</span>
        </div>
      )}
      <DataTable
        title={loading && sales.length === 0 ? 'Ventes' : 'Ventes (' + sales.length + ')'}
        columns={columns}
        rows={sales}
        rowKey={(s) => s.id}
        searchAccessor={(s) => searchText(s, storeName(s.store_id))}
        searchPlaceholder="Rechercher par ticket, produit..."
        emptyText="Aucune vente trouvée."
        loading={loading}
      />

      <SaleDetailModal
        sale={selected}
        open={selected !== null && !confirmRefund && !returnOpen}
        storeName={selected ? storeName(selected.store_id) : ''}
        onClose={() => setSelected(null)}
        onReceipt={() => selected && void printReceipt(selected)}
        onHandover={() => setHandoverSale(selected)}
        onInvoice={() => selected && void showInvoice(selected)}
        onReturn={openReturn}
        onRefund={() => setConfirmRefund(true)}
      />

      <Modal
        open={selected !== null && confirmRefund}
        onClose={() => {
          if (refunding) return;
          setConfirmRefund(false);
          setRefundReason('');
        }}
        title="Confirmer le remboursement"
        footer={
          <>
            <button
              type="button"
              className="btn btn-light"
              disabled={refunding}
              onClick={() => {
                setConfirmRefund(false);
                setRefundReason('');
              }}
            >
              Annuler
            </button>
            <button type="button" className="btn btn-danger" disabled={refunding} onClick={() => void refund()}>
              {refunding ? (
                <>
                  <span className="spinner-border spinner-border-sm me-1" aria-hidden="true" />
                  Traitement…
                </>
              ) : (
                'Confirmer le remboursement'
              )}
            </button>
          </>
        }
      >
        {selected && (
          <div className="modal-body" data-testid="refund-confirm">
            <p>
              Vous êtes sur le point de rembourser la vente <strong>{saleName(selected)}</strong> ({formatGnf(selected.total_amount)}).
            </p>
            <p>Le stock est remis en place et les points de fidélité annulés.</p>
            <label className="form-label" htmlFor="refund-reason">
              Motif (optionnel)
            </label>
            <input
              id="refund-reason"
              className="form-control"
              placeholder="Ex : produit défectueux, erreur de saisie…"
              value={refundReason}
              onChange={(e) => setRefundReason(e.target.value)}
            />
          </div>
        )}
      </Modal>

      <ReturnModal
        sale={selected}
        open={returnOpen}
        form={returnForm}
        accounts={accounts}
        loading={loading}
        error={returnError}
        onErrorClose={() => setReturnError('')}
        onChange={setReturnForm}
        onSubmit={() => void sendReturn()}
        onClose={() => setReturnOpen(false)}
      />

      <HandoverModal
        sale={handoverSale}
        onClose={() => setHandoverSale(null)}
        onDone={(updated) => {
          setHandoverSale(null);
          setSelected((current) => (current && current.id === updated.id ? updated : current));
          void reload();
        }}
      />

      <ExchangeModal sale={exchangeSale} onClose={() => setExchangeSale(null)} onDone={() => void reload()} />
    </>
  );
}
