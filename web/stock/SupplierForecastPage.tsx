// The reorder suggestions the server computes from stock and sales, their total cost, and the
// automatic purchase orders, store by store.
import { useCallback, useEffect, useState } from 'react';
import { errorMessage } from '../core/api';
import { DataTable, Notices, PageTitle, type DataTableColumn } from '../core/components';
import { formatMoneyGnf } from '../core/money';
import { autoReorder, fetchForecast, fetchStores, fetchSuppliers } from './api';
import type { ForecastRow, NamedStore, Supplier } from './records';
import { forecastTotal, formatDailySales, formatDaysRemaining } from './rules';

export interface ReorderRun {
  orders: number;
  unassigned: number;
}

// One store after the other; the first failure stops the run, the orders already made stay.
export async function reorderStoreByStore(stores: readonly NamedStore[], reorder: (storeId: string) => Promise<{ orders: unknown[]; unassigned: unknown[] }>): Promise<ReorderRun> {
  const run = { orders: 0, unassigned: 0 };
  for (const store of stores) {
    const reply = await reorder(store.id);
    run.orders += reply.orders.length;
    run.unassigned += reply.unassigned.length;
  }
  return run;
}

export function SupplierForecastPage() {
  const [stores, setStores] = useState<NamedStore[]>([]);
  const [suppliers, setSuppliers] = useState<Supplier[]>([]);
  const [rows, setRows] = useState<ForecastRow[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  const [running, setRunning] = useState(false);

  const reloadForecast = useCallback(async () => {
    try {
      setRows(await fetchForecast());
      setLoaded(true);
    } catch (e) {
      setError(errorMessage(e));
    }
  }, []);

  useEffect(() => {
    Promise.all([fetchStores(), fetchSuppliers()]).then(
      ([s, sup]) => {
        setStores(s);
        setSuppliers(sup);
      },
      (e: unknown) => setError(errorMessage(e)),
    );
    void reloadForecast();
  }, [reloadForecast]);

  async function generate() {
    setError('');
    setSuccess('');
    setRunning(true);
    try {
      const run = await reorderStoreByStore(stores, autoReorder);
      setSuccess(run.orders + ' bon(s) de commande créé(s). ' + run.unassigned + ' ligne(s) sans fournisseur.');
      await reloadForecast();
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setRunning(false);
    }
  }

  const supplierName = (id: string | null) => (id ? (suppliers.find((s) => s.id === id)?.name ?? id) : '—');

  const columns: DataTableColumn<ForecastRow>[] = [
    { key: 'label', header: 'Produit', sortable: true, value: (r) => r.label, render: (r) => r.label },
    { key: 'stock', header: 'Stock', headerClassName: 'text-end', className: 'text-end', render: (r) => String(r.quantity_on_hand) },
    { key: 'daily', header: 'Ventes/jour', headerClassName: 'text-end', className: 'text-end', render: (r) => formatDailySales(r.daily_sales) },
    { key: 'days', header: 'Jours restants', headerClassName: 'text-end', className: 'text-end', render: (r) => formatDaysRemaining(r.days_remaining) },
    {
      key: 'recommended',
      header: 'Qté conseillée',
      headerClassName: 'text-end',
      className: 'text-end',
      render: (r) => <span className="text-warning-emphasis fw-semibold">{String(r.recommended_quantity)}</span>,
    },
    { key: 'supplier', header: 'Fournisseur', render: (r) => supplierName(r.preferred_supplier_id) },
  ];

  return (
    <>
      <PageTitle title="Prévision réappro" pageTitle="Fournisseurs" />
      <Notices error={error} success={success} onCloseError={() => setError('')} onCloseSuccess={() => setSuccess('')} />
      <DataTable
        title="Prévision de réappro"
        rows={rows}
        rowKey={(r) => r.store_id + ':' + r.variant_id}
        loading={!loaded}
        searchAccessor={(r) => r.label}
        searchPlaceholder="Rechercher un produit..."
        emptyText="Aucune suggestion de réapprovisionnement."
        columns={columns}
        headerActions={
          <button type="button" className="btn btn-sm btn-primary" disabled={running || stores.length === 0} onClick={() => void generate()}>
            {running ? 'Génération…' : 'Générer les bons automatiquement'}
          </button>
        }
      />
      <p className="text-muted">
        Montant total prévisionnel : <span data-testid="forecast-total">{formatMoneyGnf(forecastTotal(rows))}</span>
      </p>
    </>
  );
}
