// The web shop's orders, filtered by status; a row opens the order.
import { useEffect, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { errorMessage } from '../../core/api';
import { Alert, DataTable, PageTitle, type DataTableColumn } from '../../core/components';
import { formatDateTime, formatGnf } from '../../core/format';
import { formatQuantity } from '../../core/quantity';
import { SALE_STATUS_BADGES, SALE_STATUS_LABELS, badgeOf, labelOf } from '../../core/vocabulary';
import { articleCount } from '../history/rules';
import type { Sale } from '../records';
import { fetchOnlineOrders } from './api';
import { ONLINE_ORDER_STATUS_FILTERS, orderReference } from './rules';

const COLUMNS: DataTableColumn<Sale>[] = [
  {
    key: 'reference',
    header: 'Référence',
    sortable: true,
    value: (o) => o.receipt_number ?? o.id,
    render: (o) => <strong>{orderReference(o)}</strong>,
  },
  { key: 'customer', header: 'Client', sortable: true, value: (o) => o.customer_name ?? '', render: (o) => o.customer_name ?? '—' },
  { key: 'date', header: 'Date', sortable: true, value: (o) => o.created_at, render: (o) => formatDateTime(o.created_at) },
  { key: 'articles', header: 'Articles', className: 'text-center', headerClassName: 'text-center', render: (o) => formatQuantity(articleCount(o)) },
  { key: 'total', header: 'Total', sortable: true, value: (o) => Number(o.total_amount), render: (o) => formatGnf(o.total_amount) },
  {
    key: 'status',
    header: 'Statut',
    render: (o) => <span className={'badge ' + badgeOf(SALE_STATUS_BADGES, o.status)}>{labelOf(SALE_STATUS_LABELS, o.status)}</span>,
  },
];

export function OnlineOrdersPage() {
  const navigate = useNavigate();
  const [orders, setOrders] = useState<Sale[]>([]);
  const [status, setStatus] = useState('');
  const [error, setError] = useState('');
  const [loading, setLoading] = useState(true);

  useEffect(() => {
    let live = true;
    setError('');
    setLoading(true);
    fetchOnlineOrders(status)
      .then(
        (list) => live && setOrders(list),
        (e: unknown) => live && setError(errorMessage(e)),
      )
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [status]);

  return (
    <>
      <PageTitle title="Commandes en ligne" pageTitle="Ventes" />
      {error && (
        <Alert tone="danger" onClose={() => setError('')}>
          {error}
        </Alert>
      )}
      <DataTable
        title={'Commandes (' + orders.length + ')'}
        columns={COLUMNS}
        rows={orders}
        rowKey={(o) => o.id}
        searchAccessor={(o) => orderReference(o) + ' ' + (o.customer_name ?? '')}
        searchPlaceholder="Rechercher une commande..."
        emptyText="Aucune commande en ligne."
        loading={loading}
        filters={
          <select className="form-select form-select-sm w-auto" aria-label="Statut" value={status} onChange={(e) => setStatus(e.target.value)}>
            {ONLINE_ORDER_STATUS_FILTERS.map((f) => (
              <option key={f.value} value={f.value}>
                {f.label}
              </option>
            ))}
          </select>
        }
        onRowClick={(o) => navigate('/online/orders/' + o.id)}
      />
    </>
  );
}
