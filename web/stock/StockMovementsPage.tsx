// The stock journal, read-only: the latest movements of every store, newest first.
import { useEffect, useMemo, useState } from 'react';
import { errorMessage } from '../core/api';
import { DataTable, Notices, PageTitle, type DataTableColumn } from '../core/components';
import { formatDateTime } from '../core/format';
import { quantityOf } from '../core/quantity';
import { fetchMovements, fetchStores } from './api';
import { labelOf, STOCK_MOVEMENT_TYPE_LABELS } from './labels';
import type { NamedStore, StockMovement } from './records';

export const JOURNAL_ROWS = 100;

export function movementNote(m: Pick<StockMovement, 'note' | 'transfer_ref'>): string {
  return m.note || m.transfer_ref || '—';
}

export function StockMovementsPage() {
  const [stores, setStores] = useState<NamedStore[]>([]);
  const [movements, setMovements] = useState<StockMovement[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [error, setError] = useState('');

  useEffect(() => {
    let live = true;
    Promise.all([fetchStores(), fetchMovements()])
      .then(([s, m]) => {
        if (!live) return;
        setStores(s);
        setMovements(m);
        setLoaded(true);
      })
      .catch((e: unknown) => live && setError(errorMessage(e)));
    return () => {
      live = false;
    };
  }, []);

  const names = useMemo(() => new Map(stores.map((s) => [s.id, s.name])), [stores]);
  const storeName = (id: string) => names.get(id) ?? id;
  const rows = useMemo(() => movements.slice(0, JOURNAL_ROWS), [movements]);

  const columns: DataTableColumn<StockMovement>[] = [
    { key: 'date', header: 'Date', render: (m) => formatDateTime(m.created_at) },
    {
      key: 'product',
      header: 'Produit',
      render: (m) => (
        <>
          {m.product}
          {m.variant && m.variant !== 'Standard' && <small className="text-muted"> · {m.variant}</small>}
          {m.sku && <small className="text-muted"> ({m.sku})</small>}
        </>
      ),
    },
    { key: 'store', header: 'Magasin', render: (m) => storeName(m.store_id) },
    { key: 'type', header: 'Type', render: (m) => labelOf(STOCK_MOVEMENT_TYPE_LABELS, m.movement_type) },
    {
      key: 'quantity',
      header: 'Qté',
      headerClassName: 'text-end',
      className: 'text-end',
      render: (m) =>
        quantityOf(m.quantity) > 0n ? <span className="text-success">+{String(m.quantity)}</span> : <span className="text-danger">{String(m.quantity)}</span>,
    },
    { key: 'after', header: 'Après', headerClassName: 'text-end', className: 'text-end', render: (m) => String(m.quantity_after) },
    { key: 'note', header: 'Note', render: (m) => movementNote(m) },
  ];

  return (
    <>
      <PageTitle title="Mouvements" pageTitle="Stock" />
      <Notices error={error} success="" onCloseError={() => setError('')} onCloseSuccess={() => undefined} />
      <DataTable
        title={'Mouvements récents (' + movements.length + ')'}
        rows={rows}
        rowKey={(m) => m.id}
        loading={!loaded && !error}
        pageSize={15}
        storageKey="stock-movements"
        searchAccessor={(m) =>
          [m.product, m.sku ?? '', storeName(m.store_id), labelOf(STOCK_MOVEMENT_TYPE_LABELS, m.movement_type), m.note ?? ''].join(' ')
        }
        searchPlaceholder="Rechercher un mouvement ou un SKU..."
        emptyText="Aucun mouvement."
        columns={columns}
      />
    </>
  );
}
