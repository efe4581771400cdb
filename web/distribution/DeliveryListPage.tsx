// Every delivery note of the business in one table: the notes of customer orders with their
// billing, and the home deliveries of sales with the courier's workflow.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { Link } from 'react-router-dom';
import { errorMessage } from '../core/api';
import { DataTable, Modal, PageTitle, RowActionItem, RowActions, type DataTableColumn } from '../core/components';
import { formatGnf } from '../core/format';
import { assignCourier, failHomeDelivery, fetchEmployees, fetchHomeDeliveries, fetchShipments, moveHomeDelivery, type CourierStep } from './api';
import { billingLook, homeDeliveryStatusLook, SHIPMENT_KIND_LABELS } from './labels';
import { Badge, PageNotices, pdfOpener } from './parts';
import type { Employee, HomeDelivery, Shipment } from './records';
import { frDate, money, referenceOf } from './rules';

type Filter = 'all' | 'order' | 'home' | 'to_invoice';

const FILTERS: readonly { key: Filter; label: string }[] = [
  { key: 'all', label: 'Toutes les livraisons' },
  { key: 'order', label: 'Commandes clients' },
  { key: 'home', label: 'Livraisons à domicile' },
  { key: 'to_invoice', label: 'BL à facturer' },
];

function passes(s: Shipment, filter: Filter): boolean {
  if (filter === 'all') return true;
  if (filter === 'to_invoice') return s.kind === 'order' && s.billing === 'to_invoice';
  return s.kind === filter;
}

// One function for the table's search: its rows are lower-cased once per load, not once per render.
const searchOf = (s: Shipment) => [s.reference, s.customer_name, s.source_reference, s.invoice_number].filter(Boolean).join(' ');

const STEP_DONE: Record<CourierStep, string> = {
  dispatch: 'Livraison expédiée.',
  delivered: 'Livraison livrée.',
  cancel: 'Livraison annulée.',
};

export function DeliveryListPage() {
  const [shipments, setShipments] = useState<Shipment[]>([]);
  const [homes, setHomes] = useState<Map<string, HomeDelivery>>(new Map());
  const [employees, setEmployees] = useState<Employee[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [filter, setFilter] = useState<Filter>('all');
  const [assigning, setAssigning] = useState<HomeDelivery | null>(null);
  const [courier, setCourier] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');

  const load = useCallback(async () => {
    try {
      const [s, h, e] = await Promise.all([fetchShipments(), fetchHomeDeliveries(), fetchEmployees().catch(() => [] as Employee[])]);
      setShipments(s);
      setHomes(new Map(h.map((d) => [d.id, d])));
      setEmployees(e.filter((x) => x.is_active));
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setLoaded(true);
    }
  }, []);

  useEffect(() => {
    void load();
  }, [load]);

  const rows = useMemo(() => shipments.filter((s) => passes(s, filter)), [shipments, filter]);
  const openPdf = pdfOpener(setError);

  async function act(call: () => Promise<void>, done: string) {
    setError('');
    setSuccess('');
    setBusy(true);
    try {
      await call();
      setSuccess(done);
      await load();
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  }

  function fail(d: HomeDelivery) {
    const reason = window.prompt('Motif de l’échec de livraison :', 'Client absent');
    if (reason === null) return;
    void act(() => failHomeDelivery(d.id, reason), 'Échec enregistré, stock remis.');
  }

  function openAssign(d: HomeDelivery) {
    setCourier(d.employee_id ?? employees[0]?.id ?? '');
    setAssigning(d);
  }

  function assign() {
    const d = assigning;
    if (!d || !courier) return;
    setAssigning(null);
    void act(() => assignCourier(d.id, courier), 'Livreur assigné.');
  }

  const step = (d: HomeDelivery, s: CourierStep) => void act(() => moveHomeDelivery(d.id, s), STEP_DONE[s]);

  const columns: DataTableColumn<Shipment>[] = [
    {
      key: 'reference',
      header: 'Bon de livraison',
      sortable: true,
      value: (s) => s.reference ?? '',
      render: (s) => (
        <>
          <strong>{referenceOf(s.reference, s.id)}</strong>
          <div>
            <span className="badge bg-light text-dark">{s.kind === 'order' ? SHIPMENT_KIND_LABELS.order : SHIPMENT_KIND_LABELS.home}</span>
          </div>
        </>
      ),
    },
    { key: 'date', header: 'Date', sortable: true, value: (s) => s.date || s.created_at, render: (s) => frDate(s.date || s.created_at) },
    {
      key: 'customer',
      header: 'Client / destinataire',
      sortable: true,
      value: (s) => s.customer_name ?? '',
      render: (s) => {
        const home = s.kind === 'home' ? homes.get(s.id) : undefined;
        return (
          <>
            <div>{s.customer_name || '—'}</div>
            {home && (
              <div className="small text-muted">
                {home.recipient_phone} · {home.address}
                {home.city ? ', ' + home.city : ''}
              </div>
            )}
            {home?.failure_reason && <div className="small text-warning">{home.failure_reason}</div>}
          </>
        );
      },
    },
    {
      key: 'source',
      header: 'Origine',
      render: (s) =>
        s.kind === 'order' ? (
          <Link to={'/distribution/orders/' + encodeURIComponent(s.source_id)} onClick={(e) => e.stopPropagation()}>
            {s.source_reference || 'Commande'}
          </Link>
        ) : (
          s.source_reference || 'Vente'
        ),
    },
    { key: 'courier', header: 'Livreur', render: (s) => s.courier_name || '—' },
    {
      key: 'amount',
      header: 'Montant',
      className: 'text-end',
      headerClassName: 'text-end',
      sortable: true,
      value: (s) => Number(money(s.total_amount)),
      render: (s) => formatGnf(s.total_amount),
    },
    {
      key: 'state',
      header: 'État',
      render: (s) => {
        const billed = s.billing === 'invoiced' && s.invoice_number;
        return (
          <div className="d-flex flex-wrap gap-1">
            <Badge look={homeDeliveryStatusLook(s.status)} />
            {s.kind === 'order' && s.billing && (
              <span title={billed ? (s.invoice_number ?? undefined) : undefined}>
                <Badge look={billingLook(s.billing)} />
                {billed && ' · ' + s.invoice_number}
              </span>
            )}
          </div>
        );
      },
    },
    {
      key: 'actions',
      header: 'Actions',
      render: (s) => {
        const home = s.kind === 'home' ? homes.get(s.id) : undefined;
        const st = home?.status;
        return (
          <RowActions>
            <RowActionItem icon="ri-file-pdf-line" label="Bon de livraison (PDF)" onClick={() => openPdf(s.pdf_url.replace(/^\/api\/v1/, ''))} />
            {home && st === 'pending' && <RowActionItem icon="ri-user-add-line" tone="primary" label="Assigner un livreur" disabled={busy} onClick={() => openAssign(home)} />}
            {home && st === 'assigned' && (
              <>
                <RowActionItem icon="ri-user-shared-line" tone="primary" label="Réassigner le livreur" disabled={busy} onClick={() => openAssign(home)} />
                <RowActionItem icon="ri-truck-line" label="Expédier" disabled={busy} onClick={() => step(home, 'dispatch')} />
              </>
            )}
            {home && st === 'out_for_delivery' && (
              <>
                <RowActionItem icon="ri-check-double-line" tone="success" label="Marquer livrée" disabled={busy} onClick={() => step(home, 'delivered')} />
                <RowActionItem icon="ri-error-warning-line" tone="danger" label="Échec de livraison" disabled={busy} onClick={() => fail(home)} />
              </>
            )}
            {home && (st === 'pending' || st === 'assigned') && (
              <RowActionItem icon="ri-close-circle-line" tone="danger" label="Annuler" disabled={busy} onClick={() => step(home, 'cancel')} />
            )}
            {s.kind === 'order' && s.billing === 'to_invoice' && (
              <RowActionItem icon="ri-bill-line" tone="warning" label="Facturer" to={'/distribution/orders/' + encodeURIComponent(s.source_id)} />
            )}
          </RowActions>
        );
      },
    },
  ];

  return (
    <>
      <PageTitle title="Bons de livraison" pageTitle="Ventes" />
      <PageNotices error={error} success={success} onCloseError={() => setError('')} onCloseSuccess={() => setSuccess('')} />
      <DataTable
        title={'Bons de livraison (' + rows.length + ')'}
        rows={rows}
        rowKey={(s) => s.kind + ':' + s.id}
        loading={!loaded}
        columns={columns}
        searchAccessor={searchOf}
        searchPlaceholder="Rechercher un BL, un client, une commande…"
        emptyText="Aucun bon de livraison."
        filters={
          <select className="form-select form-select-sm w-auto" aria-label="Type de livraison" value={filter} onChange={(e) => setFilter(e.target.value as Filter)}>
            {FILTERS.map((f) => (
              <option key={f.key} value={f.key}>
                {f.label}
              </option>
            ))}
          </select>
        }
        headerActions={
          <Link to="/delivery/new" className="btn btn-sm btn-primary">
            <i className="ri-add-line me-1" aria-hidden="true" />
            Livraison à domicile
          </Link>
        }
      />
      <Modal
        open={assigning !== null}
        title="Assigner un livreur"
        onClose={() => setAssigning(null)}
        footer={
          <>
            <button type="button" className="btn btn-light" onClick={() => setAssigning(null)}>
              Annuler
            </button>
            <button type="button" className="btn btn-primary" disabled={!courier || busy} onClick={assign}>
              Assigner
            </button>
          </>
        }
      >
        <div className="modal-body">
          {employees.length === 0 ? (
            <div className="alert alert-warning mb-0">Aucun employé actif. Créez un employé dans la paie pour le désigner livreur.</div>
          ) : (
            <>
              <label className="form-label" htmlFor="courier">
                Livreur (employé de la paie)
              </label>
              <select id="courier" className="form-select" value={courier} onChange={(e) => setCourier(e.target.value)}>
                {employees.map((e) => (
                  <option key={e.id} value={e.id}>
                    {e.name}
                  </option>
                ))}
              </select>
              <div className="form-text">La prime par article livré sera versée à cet employé à la remise.</div>
            </>
          )}
        </div>
      </Modal>
    </>
  );
}
