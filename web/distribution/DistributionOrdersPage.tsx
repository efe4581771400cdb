// Every customer order with its payment and delivery progress and the stock available for what
// remains, filtered by what needs doing, with the quick actions of its status. The rows, their
// search texts and each filter's list are made once per load: a filter change or a keystroke only
// picks a list and draws the table's page of it.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { Link, useNavigate } from 'react-router-dom';
import { errorMessage } from '../core/api';
import { DataTable, PageTitle, RowActionItem, RowActions, type DataTableColumn } from '../core/components';
import { formatGnf } from '../core/format';
import { cancelOrder, confirmOrder } from './api';
import { fetchOrdersLists, takeOrdersLists, type OrdersLists } from './early';
import { orderStatusLook, payStateLook } from './labels';
import { Badge, PageNotices, PercentBar } from './parts';
import type { SalesOrder } from './records';
import {
  availabilityColour,
  money,
  nameOf,
  noDeliveryFigure,
  noLeftToDeliver,
  noPaymentFigures,
  ORDER_FILTERS,
  ordersByFilter,
  waitingDays,
  type OrderFilter,
} from './rules';

// An order with the names and the search text it is shown with, made once per load.
interface Row {
  order: SalesOrder;
  customer: string;
  store: string;
  search: string;
}

function rowsOf([orders, customers, stores]: OrdersLists): Row[] {
  const customerNames = new Map(customers.map((c) => [c.id, c.name]));
  const storeNames = new Map(stores.map((s) => [s.id, s.name]));
  return orders.map((order) => {
    const customer = nameOf(order.customer_name, customerNames, order.customer_id);
    const store = nameOf(order.store_name, storeNames, order.store_id);
    return { order, customer, store, search: [order.reference ?? '', customer, store].join(' ') };
  });
}

const Dash = () => <span className="text-muted">—</span>;

// One function for the table's search: its rows are lower-cased once per load, not once per render.
const searchOf = (r: Row) => r.search;
const keyOf = (r: Row) => r.order.id;

export function DistributionOrdersPage() {
  const navigate = useNavigate();
  const [rows, setRows] = useState<Row[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [filter, setFilter] = useState<OrderFilter>('all');
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  const [busy, setBusy] = useState(false);

  // The first load takes the lists the route asked for on its way in; a reload asks again.
  const load = useCallback(async (first: boolean) => {
    try {
      setRows(rowsOf(await (first ? takeOrdersLists() : fetchOrdersLists())));
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setLoaded(true);
    }
  }, []);

  useEffect(() => {
    void load(true);
  }, [load]);

  const lists = useMemo(() => ordersByFilter(rows, (r) => r.order), [rows]);
  const shown = lists[filter];

  const act = useCallback(
    async (order: SalesOrder, action: 'confirm' | 'cancel') => {
      if (!window.confirm(action === 'confirm' ? 'Confirmer cette commande ?' : 'Annuler cette commande ?')) return;
      setError('');
      setSuccess('');
      setBusy(true);
      try {
        await (action === 'confirm' ? confirmOrder(order.id) : cancelOrder(order.id));
        setSuccess('Commande ' + (order.reference ?? '') + ' ' + (action === 'confirm' ? 'confirmé' : 'annulé') + '.');
        await load(false);
      } catch (e) {
        setError(errorMessage(e));
      } finally {
        setBusy(false);
      }
    },
    [load],
  );

  const toDetail = useCallback(
    (order: SalesOrder, openDelivery = false) =>
      navigate('/distribution/orders/' + encodeURIComponent(order.id), openDelivery ? { state: { openDelivery: true } } : undefined),
    [navigate],
  );
  const onRowClick = useCallback((r: Row) => toDetail(r.order), [toDetail]);

  // Made again only when the busy flag turns, so that the table's rows are drawn again only then.
  const columns = useMemo<DataTableColumn<Row>[]>(
    () => [
      { key: 'reference', header: 'Réf.', sortable: true, value: (r) => r.order.reference ?? '', render: (r) => r.order.reference ?? '—' },
      { key: 'customer', header: 'Client', render: (r) => r.customer },
      { key: 'store', header: 'Dépôt', render: (r) => r.store },
      {
        key: 'total',
        header: 'Total',
        className: 'text-end',
        headerClassName: 'text-end',
        sortable: true,
        value: (r) => Number(money(r.order.total_amount)),
        render: (r) => formatGnf(r.order.total_amount),
      },
      {
        key: 'paid',
        header: 'Payé',
        sortable: true,
        value: (r) => Number(money(r.order.tracking?.paid)),
        render: ({ order: o }) =>
          noPaymentFigures(o) || !o.tracking ? (
            <Dash />
          ) : (
            <>
              <div>{formatGnf(o.tracking.paid)}</div>
              <Badge look={payStateLook(o.tracking.pay_state)} />
            </>
          ),
      },
      {
        key: 'to_pay',
        header: 'Reste à payer',
        sortable: true,
        value: (r) => Number(money(r.order.tracking?.to_pay)),
        render: ({ order: o }) => (noPaymentFigures(o) || !o.tracking ? <Dash /> : formatGnf(o.tracking.to_pay)),
      },
      {
        key: 'delivered',
        header: 'Livré',
        sortable: true,
        value: (r) => r.order.tracking?.delivered_pct ?? 0,
        render: ({ order: o }) =>
          noDeliveryFigure(o) || !o.tracking ? <Dash /> : <PercentBar pct={o.tracking.delivered_pct} colour="#20c997" label="Part livrée" />,
      },
      {
        key: 'left',
        header: 'Reste à livrer',
        sortable: true,
        value: (r) => Number(money(r.order.tracking?.left_to_deliver)),
        render: ({ order: o }) => {
          if (noLeftToDeliver(o) || !o.tracking) return <Dash />;
          const days = waitingDays(o);
          return (
            <>
              <div>{formatGnf(o.tracking.left_to_deliver)}</div>
              {days !== null && <div className="small text-warning">depuis {days} j</div>}
            </>
          );
        },
      },
      { key: 'due', header: 'Échéance', render: (r) => r.order.due_date ?? '—' },
      { key: 'status', header: 'Statut', render: (r) => <Badge look={orderStatusLook(r.order.status)} /> },
      {
        key: 'availability',
        header: 'Disponibilité',
        sortable: true,
        value: (r) => r.order.availability_pct ?? 0,
        render: ({ order: o }) => {
          if (o.status === 'delivered' || o.status === 'cancelled') return <Dash />;
          const pct = o.availability_pct ?? 0;
          return <PercentBar pct={pct} colour={availabilityColour(pct)} animated label="Stock disponible" />;
        },
      },
      {
        key: 'actions',
        header: 'Actions',
        render: ({ order: o }) => (
          <RowActions>
            {o.status === 'quote' && (
              <RowActionItem icon="ri-check-line" tone="primary" label="Confirmer" disabled={busy} onClick={() => void act(o, 'confirm')} />
            )}
            {o.status === 'confirmed' && (
              <RowActionItem icon="ri-truck-line" tone="success" label="Livrer" disabled={busy} onClick={() => toDetail(o, true)} />
            )}
            {o.status === 'partially_delivered' && (
              <RowActionItem icon="ri-truck-line" tone="info" label="Livraison en cours" disabled={busy} onClick={() => toDetail(o, true)} />
            )}
            {(o.status === 'quote' || o.status === 'confirmed') && (
              <RowActionItem icon="ri-close-line" tone="danger" label="Annuler" disabled={busy} onClick={() => void act(o, 'cancel')} />
            )}
          </RowActions>
        ),
      },
    ],
    [busy, act, toDetail],
  );

  return (
    <>
      <PageTitle title="Commandes clients" pageTitle="Ventes" />
      <PageNotices error={error} success={success} onCloseError={() => setError('')} onCloseSuccess={() => setSuccess('')} />
      <DataTable
        title={'Commandes clients (' + shown.length + ')'}
        rows={shown}
        rowKey={keyOf}
        loading={!loaded}
        columns={columns}
        searchAccessor={searchOf}
        searchPlaceholder="Rechercher une commande..."
        emptyText="Aucune commande."
        onRowClick={onRowClick}
        filters={
          <div className="btn-group btn-group-sm" role="group" aria-label="État des commandes">
            {ORDER_FILTERS.map((f) => (
              <button
                key={f.key}
                type="button"
                className={'btn ' + (filter === f.key ? 'btn-primary' : 'btn-outline-primary')}
                aria-pressed={filter === f.key}
                onClick={() => setFilter(f.key)}
              >
                {f.label} ({lists[f.key].length})
              </button>
            ))}
          </div>
        }
        headerActions={
          <Link to="/distribution/orders/new" className="btn btn-sm btn-primary">
            <i className="ri-add-line me-1" aria-hidden="true" />
            Nouvelle commande
          </Link>
        }
      />
    </>
  );
}
