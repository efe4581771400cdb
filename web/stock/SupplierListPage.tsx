// The suppliers with their balance: created on one row, edited in a dialog, opened by a click.
import { useCallback, useEffect, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { errorMessage } from '../core/api';
import { Card, DataTable, Field, Modal, Notices, PageTitle, RowActionItem, RowActions, type DataTableColumn } from '../core/components';
import { formatGnf } from '../core/format';
import { parseMoney, ZERO } from '../core/money';
import { createSupplier, fetchSuppliers, updateSupplier } from './api';
import type { Supplier, SupplierChange } from './records';

// Three letters, as a currency code is written; anything else is left to the server's default.
export function currencyCodeOf(text: string): string | undefined {
  return /^[A-Z]{3}$/.test(text) ? text : undefined;
}

export function balanceTone(balance: string): string {
  const b = parseMoney(balance) ?? ZERO;
  return b > ZERO ? 'text-danger fw-semibold' : b < ZERO ? 'text-success fw-semibold' : '';
}

const orNull = (text: string) => (text.trim() === '' ? null : text.trim());

interface EditFields {
  name: string;
  phone: string;
  email: string;
  notes: string;
  is_active: boolean;
  currency: string;
}

function editFields(s: Supplier): EditFields {
  return {
    name: s.name,
    phone: s.phone ?? '',
    email: s.email ?? '',
    notes: s.notes ?? '',
    is_active: s.is_active,
    currency: s.currency_code || 'GNF',
  };
}

export function SupplierListPage() {
  const navigate = useNavigate();
  const [suppliers, setSuppliers] = useState<Supplier[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  const [busy, setBusy] = useState(false);
  const [form, setForm] = useState({ name: '', phone: '', email: '', currency: 'GNF' });
  const [editing, setEditing] = useState<{ supplier: Supplier; fields: EditFields } | null>(null);

  const reload = useCallback(async () => {
    try {
      setSuppliers(await fetchSuppliers());
      setLoaded(true);
    } catch (e) {
      setError(errorMessage(e));
    }
  }, []);

  useEffect(() => {
    void reload();
  }, [reload]);

  async function create() {
    setError('');
    setSuccess('');
    if (form.name === '') {
      setError('Le nom du fournisseur est obligatoire.');
      return;
    }
    const code = currencyCodeOf(form.currency);
    setBusy(true);
    try {
      await createSupplier({
        name: form.name,
        ...(form.phone ? { phone: form.phone } : {}),
        ...(form.email ? { email: form.email } : {}),
        ...(code ? { currency_code: code } : {}),
      });
      setSuccess('Fournisseur « ' + form.name + ' » créé.');
      setForm({ name: '', phone: '', email: '', currency: 'GNF' });
      await reload();
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  }

  async function saveEdit() {
    if (!editing) return;
    const f = editing.fields;
    const code = currencyCodeOf(f.currency);
    const body: SupplierChange = {
      name: f.name.trim(),
      phone: orNull(f.phone),
      email: orNull(f.email),
      notes: orNull(f.notes),
      is_active: f.is_active,
      ...(code ? { currency_code: code } : {}),
    };
    setError('');
    setSuccess('');
    setBusy(true);
    try {
      await updateSupplier(editing.supplier.id, body);
      setEditing(null);
      setSuccess('Fournisseur mis à jour.');
      await reload();
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  }

  const columns: DataTableColumn<Supplier>[] = [
    { key: 'name', header: 'Nom', sortable: true, value: (s) => s.name, render: (s) => s.name },
    { key: 'phone', header: 'Téléphone', render: (s) => s.phone || '—' },
    { key: 'email', header: 'Email', render: (s) => s.email || '—' },
    { key: 'currency', header: 'Devise', render: (s) => s.currency_code || 'GNF' },
    {
      key: 'balance',
      header: 'Solde',
      headerClassName: 'text-end',
      className: 'text-end',
      sortable: true,
      value: (s) => Number(parseMoney(s.balance) ?? ZERO),
      render: (s) => <span className={balanceTone(s.balance)}>{formatGnf(s.balance)}</span>,
    },
    {
      key: 'status',
      header: 'Statut',
      render: (s) =>
        s.is_active ? <span className="badge bg-success-subtle text-success">Actif</span> : <span className="badge bg-secondary-subtle text-secondary">Inactif</span>,
    },
    {
      key: 'actions',
      header: 'Actions',
      render: (s) => (
        <div onClick={(e) => e.stopPropagation()}>
          <RowActions>
            <RowActionItem icon="ri-pencil-line" label="Modifier" onClick={() => setEditing({ supplier: s, fields: editFields(s) })} />
          </RowActions>
        </div>
      ),
    },
  ];

  const f = editing?.fields;
  const setField = (change: Partial<EditFields>) => setEditing((e) => (e ? { ...e, fields: { ...e.fields, ...change } } : e));

  return (
    <>
      <PageTitle title="Liste fournisseurs" pageTitle="Fournisseurs" />
      <Notices error={editing ? '' : error} success={success} onCloseError={() => setError('')} onCloseSuccess={() => setSuccess('')} />
      <Card title={'Fournisseurs (' + suppliers.length + ')'}>
        <form
          className="row g-2 align-items-end"
          onSubmit={(e) => {
            e.preventDefault();
            void create();
          }}
        >
          <div className="col-md-3">
            <input className="form-control" aria-label="Nom du fournisseur" placeholder="Nom du fournisseur" value={form.name} onChange={(e) => setForm({ ...form, name: e.target.value })} />
          </div>
          <div className="col-md-3">
            <input className="form-control" aria-label="Téléphone" placeholder="Téléphone" value={form.phone} onChange={(e) => setForm({ ...form, phone: e.target.value })} />
          </div>
          <div className="col-md-3">
            <input className="form-control" aria-label="Email" placeholder="Email" value={form.email} onChange={(e) => setForm({ ...form, email: e.target.value })} />
          </div>
          <div className="col-md-2">
            <input
              className="form-control"
              aria-label="Devise habituelle"
              placeholder="GNF"
              maxLength={3}
              value={form.currency}
              onChange={(e) => setForm({ ...form, currency: e.target.value.toUpperCase() })}
            />
          </div>
          <div className="col-md-1">
            <button type="submit" className="btn btn-primary w-100" disabled={busy}>
              Ajouter
            </button>
          </div>
        </form>
      </Card>
      <DataTable
        title="Liste des fournisseurs"
        rows={suppliers}
        rowKey={(s) => s.id}
        loading={!loaded}
        searchAccessor={(s) => [s.name, s.phone ?? '', s.email ?? ''].join(' ')}
        searchPlaceholder="Rechercher un fournisseur..."
        emptyText="Aucun fournisseur."
        onRowClick={(s) => navigate('/suppliers/' + s.id)}
        columns={columns}
      />
      <Modal
        open={editing !== null}
        onClose={() => setEditing(null)}
        title={
          <>
            <i className="ri-pencil-line me-1" aria-hidden="true" />
            {'Modifier — ' + (editing?.supplier.name ?? '')}
          </>
        }
        footer={
          <>
            <button type="button" className="btn btn-light" onClick={() => setEditing(null)}>
              Annuler
            </button>
            <button type="button" className="btn btn-primary" disabled={busy || !f || f.name.trim() === ''} onClick={() => void saveEdit()}>
              Enregistrer
            </button>
          </>
        }
      >
        {editing && error && (
          <div className="alert alert-danger py-2 small" role="alert">
            {error}
          </div>
        )}
        {f && (
          <div className="row">
            <Field label="Nom du fournisseur" htmlFor="sup-name" col={12}>
              <input id="sup-name" className="form-control" value={f.name} onChange={(e) => setField({ name: e.target.value })} />
            </Field>
            <Field label="Téléphone" htmlFor="sup-phone" col={6}>
              <input id="sup-phone" className="form-control" value={f.phone} onChange={(e) => setField({ phone: e.target.value })} />
            </Field>
            <Field label="Email" htmlFor="sup-email" col={6}>
              <input id="sup-email" type="email" className="form-control" value={f.email} onChange={(e) => setField({ email: e.target.value })} />
            </Field>
            <Field label="Devise habituelle" htmlFor="sup-currency" col={6} hint="Proposée d'office sur ses commandes et factures (code à 3 lettres, ex. XOF).">
              <input
                id="sup-currency"
                className="form-control"
                maxLength={3}
                value={f.currency}
                onChange={(e) => setField({ currency: e.target.value.toUpperCase() })}
              />
            </Field>
            <Field label="Notes" htmlFor="sup-notes" col={12}>
              <textarea id="sup-notes" className="form-control" rows={2} value={f.notes} onChange={(e) => setField({ notes: e.target.value })} />
            </Field>
            <div className="col-12">
              <div className="form-check">
                <input id="sup-active" type="checkbox" className="form-check-input" checked={f.is_active} onChange={(e) => setField({ is_active: e.target.checked })} />
                <label className="form-check-label" htmlFor="sup-active">
                  Fournisseur actif
                </label>
              </div>
            </div>
          </div>
        )}
      </Modal>
    </>
  );
}
