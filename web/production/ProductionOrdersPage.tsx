// The production orders: their list, creation, start, completion and cancellation.
import { useMemo, useState } from 'react';
import { DataTable, Notices, PageTitle, RowActionItem, RowActions, type DataTableColumn } from '../core/components';
import { badgeClass, formatGnf, formatQty } from '../core/format';
import { cancelOrder, completeOrder, createOrder, fetchBoms, fetchOrders, fetchStores, startOrder } from './api';
import { CompletionDialog } from './CompletionDialog';
import { NewOrderDialog } from './NewOrderDialog';
import { useLoaded, usePageState } from './page';
import {
  PRODUCTION_ORDER_STATUS_BADGES,
  PRODUCTION_ORDER_STATUS_LABELS,
  type Bom,
  type NamedStore,
  type ProductionOrder,
  type ProductionOrderStatus,
} from './records';

function StatusBadge({ status }: { status: string }) {
  const known = status in PRODUCTION_ORDER_STATUS_LABELS ? (status as ProductionOrderStatus) : null;
  return (
    <span className={'badge ' + badgeClass(known ? PRODUCTION_ORDER_STATUS_BADGES[known] : 'secondary')}>
      {known ? PRODUCTION_ORDER_STATUS_LABELS[known] : status}
    </span>
  );
}

async function loadLists() {
  const [stores, boms, orders] = await Promise.all([fetchStores(), fetchBoms(), fetchOrders()]);
  return { stores, boms, orders };
}

export function ProductionOrdersPage() {
  const page = usePageState();
  const lists = useLoaded(loadLists, { stores: [] as NamedStore[], boms: [] as Bom[], orders: [] as ProductionOrder[] }, page.setError);
  const { stores, boms, orders } = lists.value;
  const { loaded, reload: load } = lists;
  const [creating, setCreating] = useState(false);
  const [completing, setCompleting] = useState<ProductionOrder | null>(null);

  const recipes = useMemo(() => new Map(boms.map((b) => [b.id, b])), [boms]);
  const storeNames = useMemo(() => new Map(stores.map((s) => [s.id, s.name])), [stores]);
  const references = useMemo(() => new Map(orders.map((o) => [o.id, o.reference])), [orders]);

  async function move(order: ProductionOrder, call: (id: string) => Promise<void>, done: string) {
    if (await page.act(() => call(order.id), 'Ordre ' + order.reference + ' ' + done + '.')) await load();
  }

  const completed = (o: ProductionOrder) => o.status === 'completed';
  const columns: DataTableColumn<ProductionOrder>[] = [
    { key: 'reference', header: 'Réf.', sortable: true, value: (o) => o.reference, render: (o) => o.reference },
    { key: 'bom', header: 'Nomenclature', render: (o) => recipes.get(o.bom_id)?.name ?? o.bom_name ?? o.bom_id },
    { key: 'store', header: 'Magasin', render: (o) => storeNames.get(o.store_id) ?? o.store_id },
    {
      key: 'quantity',
      header: 'Qté',
      headerClassName: 'text-end',
      className: 'text-end',
      render: (o) => formatQty(o.produced_quantity ?? o.planned_quantity),
    },
    {
      key: 'unit',
      header: 'Coût unitaire',
      headerClassName: 'text-end',
      className: 'text-end',
      render: (o) => (completed(o) ? formatGnf(o.unit_cost) : '—'),
    },
    {
      key: 'total',
      header: 'Coût total',
      headerClassName: 'text-end',
      className: 'text-end',
      render: (o) => (completed(o) ? formatGnf(o.total_cost) : '—'),
    },
    {
      key: 'batch',
      header: 'Lot',
      render: (o) => (o.batch ? o.batch.batch_code + (o.batch.expiry_date ? ' (exp. ' + o.batch.expiry_date + ')' : '') : '—'),
    },
    {
      key: 'parent',
      header: 'Parent',
      render: (o) => (o.parent_order_id ? (references.get(o.parent_order_id) ?? '↑') : '—'),
    },
    { key: 'status', header: 'Statut', render: (o) => <StatusBadge status={o.status} /> },
    {
      key: 'actions',
      header: 'Actions',
      headerClassName: 'text-end',
      className: 'text-end',
      render: (o) =>
        o.status === 'draft' || o.status === 'in_progress' ? (
          <RowActions>
            {o.status === 'draft' && (
              <RowActionItem icon="ri-play-line" tone="primary" label="Lancer la fabrication" disabled={page.busy} onClick={() => void move(o, startOrder, 'lancé')} />
            )}
            <RowActionItem
              icon="ri-hammer-line"
              tone="success"
              label="Fabriquer (terminer)"
              disabled={page.busy}
              onClick={() => {
                page.setError('');
                setCompleting(o);
              }}
            />
            <RowActionItem icon="ri-close-line" tone="danger" label="Annuler" disabled={page.busy} onClick={() => void move(o, cancelOrder, 'annulé')} />
          </RowActions>
        ) : null,
    },
  ];

  return (
    <>
      <PageTitle title="Ordres de fabrication" pageTitle="Production" />
      <Notices error={page.error} success={page.success} onCloseError={() => page.setError('')} onCloseSuccess={() => page.setSuccess('')} />
      <DataTable
        title={`Ordres de fabrication (${orders.length})`}
        rows={orders}
        rowKey={(o) => o.id}
        loading={!loaded}
        storageKey="production-orders"
        searchAccessor={(o) => o.reference + ' ' + (recipes.get(o.bom_id)?.name ?? o.bom_name ?? '') + ' ' + (storeNames.get(o.store_id) ?? '')}
        searchPlaceholder="Rechercher un ordre..."
        emptyText="Aucun ordre de fabrication."
        headerActions={
          <button
            type="button"
            className="btn btn-primary btn-sm"
            onClick={() => {
              page.setError('');
              setCreating(true);
            }}
          >
            <i className="ri-add-line me-1" />
            Nouvel ordre
          </button>
        }
        columns={columns}
      />
      <NewOrderDialog
        open={creating}
        boms={boms}
        stores={stores}
        busy={page.busy}
        error={creating ? page.error : ''}
        onError={page.setError}
        onClose={() => setCreating(false)}
        onSubmit={async (body) => {
          const ok = await page.act(() => createOrder(body), 'Ordre de fabrication créé.');
          if (ok) {
            setCreating(false);
            await load();
          }
          return ok;
        }}
      />
      {completing && (
        <CompletionDialog
          order={completing}
          recipe={recipes.get(completing.bom_id)}
          busy={page.busy}
          error={page.error}
          onError={page.setError}
          onClose={() => setCompleting(null)}
          onSubmit={(body) =>
            void page.act(() => completeOrder(completing.id, body), 'Ordre ' + completing.reference + ' fabriqué.').then(async (ok) => {
              if (!ok) return;
              setCompleting(null);
              await load();
            })
          }
        />
      )}
    </>
  );
}
