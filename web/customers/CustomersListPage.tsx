// Every customer, or only those that owe: a segment filter and a text search over the loaded rows,
// customer codes handed out, and the dialog of a new customer.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { errorMessage } from '../core/api';
import { DataTable, Notices, PageTitle, Select, labelOptions, type DataTableColumn } from '../core/components';
import { formatGnf } from '../core/format';
import { parseMoney } from '../core/money';
import { assignCustomerCodes, createCustomer, fetchCustomerList } from './api';
import { takeCustomersList } from './early';
import { CreateCustomerDialog } from './CreateCustomerDialog';
import { SEGMENT_FILTER_LABELS, type CustomerListRow, type Segment } from './records';
import {
  EMPTY_NEW_CUSTOMER,
  balanceTone,
  bySegment,
  createdMessage,
  customerSearchText,
  listTitle,
  newCustomerBody,
  segmentBadge,
  termsColumn,
  type NewCustomerFields,
} from './rules';
import { StatusBadge } from './StatusBadge';

const SEGMENT_OPTIONS = labelOptions(SEGMENT_FILTER_LABELS);

const COLUMNS: DataTableColumn<CustomerListRow>[] = [
  { key: 'code', header: 'Code', render: (c) => c.code ?? '—' },
  {
    key: 'name',
    header: 'Client',
    sortable: true,
    value: (c) => c.full_name,
    render: (c) => {
      const badge = segmentBadge(c);
      return (
        <>
          <div className="fw-semibold">{c.full_name}</div>
          <div className="small text-muted">
            {c.phone}
            {badge && <span className="badge bg-info-subtle text-info ms-1">{badge}</span>}
          </div>
          {c.customer_type === 'b2b' && c.contact_name && <div className="small text-muted">Contact : {c.contact_name}</div>}
        </>
      );
    },
  },
  {
    key: 'terms',
    header: 'Délai',
    headerClassName: 'text-end',
    className: 'text-end',
    render: (c) => termsColumn(c.payment_terms_days),
  },
  { key: 'email', header: 'Email', render: (c) => c.email ?? '-' },
  {
    key: 'limit',
    header: 'Plafond crédit',
    headerClassName: 'text-end',
    className: 'text-end',
    render: (c) => formatGnf(c.credit_limit),
  },
  {
    key: 'balance',
    header: 'Encours',
    headerClassName: 'text-end',
    className: 'text-end',
    sortable: true,
    // Hundredths, a whole number: exact as a sort key.
    value: (c) => Number(parseMoney(c.credit_balance) ?? 0n),
    render: (c) => <span className={balanceTone(c.credit_balance)}>{formatGnf(c.credit_balance)}</span>,
  },
  { key: 'status', header: 'Statut', render: (c) => <StatusBadge active={c.is_active} /> },
];

export function CustomersListPage() {
  const navigate = useNavigate();
  const [rows, setRows] = useState<CustomerListRow[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [debtorsOnly, setDebtorsOnly] = useState(false);
  const [segment, setSegment] = useState<Segment>('all');
  const [dialogOpen, setDialogOpen] = useState(false);
  const [fields, setFields] = useState<NewCustomerFields>(EMPTY_NEW_CUSTOMER);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  // Only the reply to the last request is shown: a slower earlier one arrives to nothing.
  const lastLoad = useRef(0);

  const load = useCallback(async (debtors: boolean) => {
    const mine = ++lastLoad.current;
    try {
      const list = await (debtors ? fetchCustomerList(true) : takeCustomersList());
      if (mine === lastLoad.current) setRows(list);
    } catch (e) {
      if (mine === lastLoad.current) setError(errorMessage(e));
    } finally {
      if (mine === lastLoad.current) setLoaded(true);
    }
  }, []);

  useEffect(() => {
    setError('');
    void load(debtorsOnly);
  }, [debtorsOnly, load]);

  const shown = useMemo(() => bySegment(rows, segment), [rows, segment]);

  async function onCodes() {
    setBusy(true);
    try {
      await assignCustomerCodes();
      await load(debtorsOnly);
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  }

  async function onCreate() {
    setBusy(true);
    setError('');
    setSuccess('');
    try {
      await createCustomer(newCustomerBody(fields));
      setSuccess(createdMessage(fields.full_name));
      setFields(EMPTY_NEW_CUSTOMER);
      setDialogOpen(false);
      await load(debtorsOnly);
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  }

  const filters = (
    <>
      <Select
        className="form-select-sm w-auto"
        aria-label="Segment"
        value={segment}
        options={SEGMENT_OPTIONS}
        onChange={setSegment}
      />
      <div className="form-check form-switch mb-0">
        <input
          id="debtors"
          className="form-check-input"
          type="checkbox"
          role="switch"
          checked={debtorsOnly}
          onChange={(e) => setDebtorsOnly(e.target.checked)}
        />
        <label className="form-check-label" htmlFor="debtors">
          Débiteurs seulement
        </label>
      </div>
    </>
  );

  const actions = (
    <>
      <button type="button" className="btn btn-sm btn-light" disabled={busy} onClick={() => void onCodes()}>
        <i className="ri-hashtag me-1" />
        Codes
      </button>
      <button type="button" className="btn btn-sm btn-primary" onClick={() => setDialogOpen((was) => !was)}>
        <i className="ri-add-line me-1" />
        {dialogOpen ? 'Fermer' : 'Nouveau client'}
      </button>
    </>
  );

  return (
    <>
      <PageTitle title="Clients" />
      <Notices error={error} success={success} onCloseError={() => setError('')} onCloseSuccess={() => setSuccess('')} />
      <DataTable
        title={listTitle(debtorsOnly, shown.length)}
        columns={COLUMNS}
        rows={shown}
        rowKey={(c) => c.id}
        searchAccessor={customerSearchText}
        searchPlaceholder="Rechercher un client..."
        emptyText="Aucun client."
        loading={!loaded}
        filters={filters}
        headerActions={actions}
        onRowClick={(c) => navigate('/customers/' + encodeURIComponent(c.id))}
      />
      <CreateCustomerDialog
        open={dialogOpen}
        fields={fields}
        busy={busy}
        onChange={setFields}
        onSubmit={() => void onCreate()}
        onClose={() => setDialogOpen(false)}
      />
    </>
  );
}
