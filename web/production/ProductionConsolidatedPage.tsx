// Each produced item from production to stock, wholesale and retail sales.
import { DataTable, Notices, PageTitle, type DataTableColumn } from '../core/components';
import { formatQty } from '../core/format';
import { fetchConsolidated } from './api';
import { useLoaded, usePageState } from './page';
import type { ConsolidatedRow } from './records';

const figure = (key: 'produced' | 'on_hand' | 'wholesale_sold' | 'retail_sold', header: string): DataTableColumn<ConsolidatedRow> => ({
  key,
  header,
  headerClassName: 'text-end',
  className: 'text-end',
  sortable: true,
  value: (r) => r[key],
  render: (r) => formatQty(r[key]),
});

const COLUMNS: DataTableColumn<ConsolidatedRow>[] = [
  { key: 'label', header: 'Produit', sortable: true, value: (r) => r.label, render: (r) => r.label },
  figure('produced', 'Fabriqué'),
  figure('on_hand', 'Stock'),
  figure('wholesale_sold', 'Vendu en gros'),
  figure('retail_sold', 'Vendu au détail'),
];

export function ProductionConsolidatedPage() {
  const page = usePageState();
  const { value: rows, loaded } = useLoaded(fetchConsolidated, [] as ConsolidatedRow[], page.setError);

  return (
    <>
      <PageTitle title="Vue consolidée" pageTitle="Production" />
      <Notices error={page.error} success={page.success} onCloseError={() => page.setError('')} onCloseSuccess={() => page.setSuccess('')} />
      <DataTable
        title="Production → stock → distribution → détail"
        rows={rows}
        rowKey={(r) => r.variant_id}
        loading={!loaded}
        storageKey="production-consolidated"
        searchAccessor={(r) => r.label}
        searchPlaceholder="Rechercher un produit..."
        emptyText="Aucune donnée."
        columns={COLUMNS}
      />
    </>
  );
}
