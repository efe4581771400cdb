// The company's shops and depots: create one, edit a row in place, activate or deactivate it.
import { useCallback, useEffect, useState, type FormEvent } from 'react';
import { errorMessage } from '../core/api';
import { Card, DataTable, Notices, PageTitle, RowActionItem, RowActions, type DataTableColumn } from '../core/components';
import type { Store } from '../core/records';
import { createStore, fetchStores, updateStore } from './api';
import {
  EMPTY_STORE_FIELDS,
  STORE_NAME_REQUIRED,
  newStoreBody,
  storeEditBody,
  storeFields,
  storeSearchText,
  type StoreFields,
} from './stores';

const FIELD_LABELS: Record<keyof StoreFields, string> = {
  name: 'Nom du magasin',
  address: 'Adresse',
  city: 'Ville',
  phone: 'Téléphone',
};

const FIELD_ORDER: (keyof StoreFields)[] = ['name', 'address', 'city', 'phone'];

function orDash(text: string | null) {
  return text ? text : '—';
}

export function StoresListPage() {
  const [stores, setStores] = useState<Store[]>([]);
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  const [busy, setBusy] = useState(false);
  const [draft, setDraft] = useState<StoreFields>(EMPTY_STORE_FIELDS);
  const [editing, setEditing] = useState<{ id: string; fields: StoreFields } | null>(null);

  const [loaded, setLoaded] = useState(false);
  const load = useCallback(async () => {
    try {
      setStores(await fetchStores());
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setLoaded(true);
    }
  }, []);

  useEffect(() => {
    void load();
  }, [load]);

  // One request at a time; the list is read again after every change that went through.
  async function run(change: () => Promise<void>, done: string, after?: () => void) {
    setError('');
    setSuccess('');
    setBusy(true);
    try {
      await change();
      setSuccess(done);
      after?.();
      await load();
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  }

  function onCreate(event: FormEvent) {
    event.preventDefault();
    setError('');
    setSuccess('');
    if (draft.name.trim() === '') {
      setError(STORE_NAME_REQUIRED);
      return;
    }
    const body = newStoreBody(draft);
    void run(() => createStore(body), 'Magasin « ' + body.name + ' » créé.', () => setDraft(EMPTY_STORE_FIELDS));
  }

  function onSave(store: Store) {
    if (!editing) return;
    const body = storeEditBody(editing.fields);
    const name = body.name ?? store.name;
    void run(() => updateStore(store.id, body), 'Magasin « ' + name + ' » mis à jour.', () => setEditing(null));
  }

  function onToggle(store: Store) {
    const done = 'Magasin ' + (store.is_active ? 'désactivé' : 'activé') + '.';
    void run(() => updateStore(store.id, { is_active: !store.is_active }), done);
  }

  const editOf = (store: Store) => (editing?.id === store.id ? editing.fields : null);

  function editInput(store: Store, field: keyof StoreFields) {
    const fields = editOf(store);
    if (!fields) return null;
    return (
      <input
        className="form-control form-control-sm"
        aria-label={FIELD_LABELS[field]}
        value={fields[field]}
        onChange={(e) => setEditing({ id: store.id, fields: { ...fields, [field]: e.target.value } })}
      />
    );
  }

  const textColumn = (key: keyof StoreFields, header: string, sortable: boolean): DataTableColumn<Store> => ({
    key,
    header,
    sortable,
    value: sortable ? (s) => s[key] ?? '' : undefined,
    render: (s) => editInput(s, key) ?? (key === 'name' ? s.name : orDash(s[key])),
  });

  const columns: DataTableColumn<Store>[] = [
    textColumn('name', 'Nom', true),
    textColumn('address', 'Adresse', false),
    textColumn('city', 'Ville', true),
    textColumn('phone', 'Téléphone', false),
    {
      key: 'status',
      header: 'Statut',
      render: (s) =>
        editOf(s) ? (
          '—'
        ) : s.is_active ? (
          <span className="badge bg-success-subtle text-success">Actif</span>
        ) : (
          <span className="badge bg-secondary-subtle text-secondary">Inactif</span>
        ),
    },
    {
      key: 'actions',
      header: 'Actions',
      headerClassName: 'text-end',
      className: 'text-end',
      render: (s) =>
        editOf(s) ? (
          <div className="d-inline-flex gap-1">
            <button
              type="button"
              className="btn btn-sm btn-soft-success"
              title="Enregistrer"
              aria-label="Enregistrer"
              disabled={busy}
              onClick={() => onSave(s)}
            >
              <i className="ri-check-line" />
            </button>
            <button
              type="button"
              className="btn btn-sm btn-soft-secondary"
              title="Annuler"
              aria-label="Annuler"
              onClick={() => setEditing(null)}
            >
              <i className="ri-close-line" />
            </button>
          </div>
        ) : (
          <RowActions>
            <RowActionItem
              icon="ri-pencil-line"
              label="Modifier"
              tone="primary"
              disabled={busy}
              onClick={() => setEditing({ id: s.id, fields: storeFields(s) })}
            />
            {s.is_active ? (
              <RowActionItem
                icon="ri-forbid-line"
                label="Désactiver"
                tone="danger"
                disabled={busy}
                onClick={() => onToggle(s)}
              />
            ) : (
              <RowActionItem
                icon="ri-checkbox-circle-line"
                label="Activer"
                tone="success"
                disabled={busy}
                onClick={() => onToggle(s)}
              />
            )}
          </RowActions>
        ),
    },
  ];

  return (
    <>
      <PageTitle title="Magasins" />
      <Notices error={error} success={success} onCloseError={() => setError('')} onCloseSuccess={() => setSuccess('')} />
      <Card title="Nouveau magasin">
        <form className="row g-2 align-items-end" onSubmit={onCreate}>
          {FIELD_ORDER.map((field) => (
            <div className="col-md" key={field}>
              <label className="form-label" htmlFor={'store-new-' + field}>
                {FIELD_LABELS[field]}
              </label>
              <input
                id={'store-new-' + field}
                className="form-control"
                placeholder={FIELD_LABELS[field]}
                value={draft[field]}
                onChange={(e) => setDraft({ ...draft, [field]: e.target.value })}
              />
            </div>
          ))}
          <div className="col-md-auto">
            <button type="submit" className="btn btn-primary" disabled={busy}>
              Créer
            </button>
          </div>
        </form>
      </Card>
      <DataTable
        title={'Liste des magasins (' + stores.length + ')'}
        columns={columns}
        rows={stores}
        rowKey={(s) => s.id}
        searchAccessor={storeSearchText}
        searchPlaceholder="Rechercher un magasin..."
        emptyText="Aucun magasin."
        loading={!loaded}
      />
    </>
  );
}
