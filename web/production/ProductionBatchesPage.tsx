// The batches made, with their expiry, and their share among the employees who made them.
import { useMemo, useState } from 'react';
import { errorMessage } from '../core/api';
import { DataTable, Notices, PageTitle, RowActionItem, RowActions, type DataTableColumn } from '../core/components';
import { badgeClass } from '../core/format';
import { formatQuantity } from '../core/quantity';
import { fetchBatches, fetchContributions, fetchEmployees, fetchProducts, fetchStores, saveContributions } from './api';
import { useLoaded, usePageState } from './page';
import type { Batch, EmployeePick, NamedStore } from './records';
import { batchTotal, daysToExpiry, expiryBadge, frDate, round3, sharesToSend, variantOptions, type ShareRow, type VariantOption } from './rules';
import { ShareDialog } from './ShareDialog';

function Expiry({ date }: { date: string | null }) {
  const days = daysToExpiry(date);
  if (days === null) return <span className="text-muted">—</span>;
  const badge = expiryBadge(days);
  return (
    <>
      {frDate(date)} <span className={'badge ' + badgeClass(badge.tone)}>{badge.text}</span>
    </>
  );
}

interface Sharing {
  batch: Batch;
  rows: ShareRow[];
  loaded: boolean;
}

async function loadLists() {
  const [batches, stores, products, employees] = await Promise.all([fetchBatches(), fetchStores(), fetchProducts(), fetchEmployees()]);
  return { batches, stores, options: variantOptions(products), employees };
}

export function ProductionBatchesPage() {
  const page = usePageState();
  const lists = useLoaded(
    loadLists,
    { batches: [] as Batch[], stores: [] as NamedStore[], options: [] as VariantOption[], employees: [] as EmployeePick[] },
    page.setError,
  );
  const { batches, stores, options, employees } = lists.value;
  const { loaded, reload: load } = lists;
  const [sharing, setSharing] = useState<Sharing | null>(null);
  const { setError } = page;

  const storeNames = useMemo(() => new Map(stores.map((s) => [s.id, s.name])), [stores]);
  const labels = useMemo(() => new Map(options.map((o) => [o.value, o.label])), [options]);
  const label = (b: Batch) => labels.get(b.variant_id);

  function open(batch: Batch) {
    page.setSuccess('');
    page.setError('');
    setSharing({ batch, rows: [], loaded: false });
    fetchContributions(batch.id).then(
      (list) =>
        setSharing((s) =>
          s && s.batch.id === batch.id ? { ...s, rows: list.map((c) => ({ employee_id: c.employee_id, quantity: String(c.quantity) })), loaded: true } : s,
        ),
      (e: unknown) => setError(errorMessage(e)),
    );
  }

  async function save() {
    if (!sharing) return;
    const { batch, rows } = sharing;
    const ok = await page.act(() => saveContributions(batch.id, sharesToSend(rows)), 'Répartition enregistrée : primes générées pour chaque employée.');
    if (ok) {
      setSharing(null);
      await load();
    }
  }

  const columns: DataTableColumn<Batch>[] = [
    { key: 'code', header: 'Lot', sortable: true, value: (b) => b.batch_code, render: (b) => <span className="fw-medium">{b.batch_code}</span> },
    { key: 'product', header: 'Produit', render: (b) => label(b) ?? <span className="text-muted">{b.variant_id}</span> },
    { key: 'store', header: 'Magasin', render: (b) => storeNames.get(b.store_id) ?? b.store_id },
    {
      key: 'quantity',
      header: 'Quantité',
      headerClassName: 'text-end',
      className: 'text-end',
      sortable: true,
      value: (b) => Number(batchTotal(b)),
      render: (b) => (
        <>
          <span className="fw-medium">{formatQuantity(batchTotal(b))}</span>
          {round3(b.secondary_quantity) > 0n && <div className="small text-muted">{'dont ' + formatQuantity(round3(b.secondary_quantity)) + ' co-produit(s)'}</div>}
        </>
      ),
    },
    { key: 'expiry', header: 'Péremption', sortable: true, value: (b) => b.expiry_date ?? '', render: (b) => <Expiry date={b.expiry_date} /> },
    { key: 'made', header: 'Fabriqué le', sortable: true, value: (b) => b.created_at, render: (b) => frDate(b.created_at) },
    {
      key: 'actions',
      header: 'Actions',
      headerClassName: 'text-end',
      className: 'text-end',
      render: (b) => (
        <RowActions>
          <RowActionItem icon="ri-team-line" tone="primary" label="Répartition entre les employées" onClick={() => open(b)} />
        </RowActions>
      ),
    },
  ];

  return (
    <>
      <PageTitle title="Lots de production" pageTitle="Production" />
      <Notices error={page.error} success={page.success} onCloseError={() => page.setError('')} onCloseSuccess={() => page.setSuccess('')} />
      <DataTable
        title="Traçabilité des lots"
        rows={batches}
        rowKey={(b) => b.id}
        loading={!loaded}
        storageKey="production-batches"
        searchAccessor={(b) => b.batch_code + ' ' + (label(b) ?? '')}
        searchPlaceholder="Rechercher un lot ou un produit..."
        emptyText="Aucun lot de production pour le moment."
        columns={columns}
      />
      {sharing && (
        <ShareDialog
          batch={sharing.batch}
          rows={sharing.rows}
          loaded={sharing.loaded}
          employees={employees}
          saving={page.busy}
          error={page.error}
          onError={page.setError}
          onChange={(rows) => setSharing((s) => (s ? { ...s, rows } : s))}
          onClose={() => setSharing(null)}
          onSave={() => void save()}
        />
      )}
    </>
  );
}
