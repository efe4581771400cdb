// The five reference lists that feed the product forms, one tab each. A tab shown again is a fresh
// card: its entries fetched again, its fields emptied.
import { useEffect, useState } from 'react';
import { errorMessage } from '../core/api';
import { Alert, Card, PageTitle, Tabs, TextInput } from '../core/components';
import { createRefEntry, deleteRefEntry, fetchRefList, updateRefEntry, type RefListName } from './api';
import type { CatalogueRefItem } from './records';
import { REF_DESCRIPTION_MAX, REF_LIST_KINDS, emptyListText, refEntryBody, type RefListKind } from './refLists';

export function CatalogueSettingsPage() {
  const [list, setList] = useState<RefListName>('categories');
  const kind = REF_LIST_KINDS.find((k) => k.list === list) ?? REF_LIST_KINDS[0];
  return (
    <>
      <PageTitle title="Catégories, Familles, Marques & Unités" pageTitle="Produits" parentTo="/products" />
      <Tabs tabs={REF_LIST_KINDS.map((k) => ({ key: k.list, title: k.title }))} current={list} onChange={setList} label="Listes du catalogue" />
      <div className="row">
        <div className="col-lg-6">
          <CatalogueRefListCard key={kind.list} kind={kind} />
        </div>
      </div>
    </>
  );
}

function CatalogueRefListCard({ kind }: { kind: RefListKind }) {
  const [entries, setEntries] = useState<CatalogueRefItem[]>([]);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const [name, setName] = useState('');
  const [description, setDescription] = useState('');
  const [editing, setEditing] = useState<{ id: string; name: string; description: string } | null>(null);

  async function load() {
    try {
      setEntries(await fetchRefList(kind.list));
    } catch (e) {
      setError(errorMessage(e));
    }
  }

  useEffect(() => {
    void load();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [kind.list]);

  async function onAdd() {
    if (busy || name.trim() === '') return;
    setError('');
    setBusy(true);
    try {
      await createRefEntry(kind.list, refEntryBody(name, description));
      setName('');
      setDescription('');
      await load();
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  }

  async function onSaveEdit() {
    if (!editing || editing.name.trim() === '') return;
    setError('');
    try {
      await updateRefEntry(kind.list, editing.id, refEntryBody(editing.name, editing.description));
      setEditing(null);
      await load();
    } catch (e) {
      setError(errorMessage(e));
    }
  }

  async function onDelete(entry: CatalogueRefItem) {
    if (!window.confirm(`Supprimer « ${entry.name} » ?`)) return;
    setError('');
    try {
      await deleteRefEntry(kind.list, entry.id);
      await load();
    } catch (e) {
      setError(errorMessage(e));
    }
  }

  return (
    <Card title={kind.title}>
      {error && (
        <Alert tone="danger" className="py-2 small" onClose={() => setError('')}>
          {error}
        </Alert>
      )}
      <form
        className="mb-3"
        onSubmit={(e) => {
          e.preventDefault();
          void onAdd();
        }}
      >
        <div className="d-flex gap-2 mb-2">
          <TextInput aria-label="Nom" placeholder={kind.placeholder} maxLength={kind.maxName} value={name} onChange={setName} />
          <button type="submit" className="btn btn-primary" disabled={busy || name.trim() === ''}>
            Ajouter
          </button>
        </div>
        <TextInput
          aria-label="Description"
          placeholder="Description (optionnel)"
          maxLength={REF_DESCRIPTION_MAX}
          value={description}
          onChange={setDescription}
        />
      </form>
      {entries.length === 0 ? (
        <p className="text-muted mb-0">{emptyListText(kind)}</p>
      ) : (
        <ul className="list-group">
          {entries.map((entry) =>
            editing?.id === entry.id ? (
              <li key={entry.id} className="list-group-item" data-testid="ref-entry">
                <form
                  className="d-flex gap-2 align-items-start"
                  onSubmit={(e) => {
                    e.preventDefault();
                    void onSaveEdit();
                  }}
                >
                  <div className="flex-grow-1">
                    <TextInput
                      aria-label="Nom"
                      className="form-control-sm mb-1"
                      placeholder="Nom"
                      maxLength={kind.maxName}
                      autoFocus
                      value={editing.name}
                      onChange={(v) => setEditing({ ...editing, name: v })}
                    />
                    <TextInput
                      aria-label="Description"
                      className="form-control-sm"
                      placeholder="Description (optionnel)"
                      maxLength={REF_DESCRIPTION_MAX}
                      value={editing.description}
                      onChange={(v) => setEditing({ ...editing, description: v })}
                    />
                  </div>
                  <button type="submit" className="btn btn-sm btn-soft-success" aria-label="Enregistrer" disabled={editing.name.trim() === ''}>
                    <i className="ri-check-line" />
                  </button>
                  <button type="button" className="btn btn-sm btn-soft-secondary" aria-label="Annuler" onClick={() => setEditing(null)}>
                    <i className="ri-close-line" />
                  </button>
                </form>
              </li>
            ) : (
              <li key={entry.id} className="list-group-item d-flex align-items-start gap-2" data-testid="ref-entry">
                <div className="flex-grow-1">
                  <div className="fw-semibold">{entry.name}</div>
                  {entry.description ? (
                    <div className="small text-muted">{entry.description}</div>
                  ) : (
                    <div className="small text-muted fst-italic">Pas de description</div>
                  )}
                </div>
                <button
                  type="button"
                  className="btn btn-sm btn-soft-primary"
                  title="Modifier (nom et description)"
                  aria-label={`Modifier ${entry.name}`}
                  onClick={() => setEditing({ id: entry.id, name: entry.name, description: entry.description ?? '' })}
                >
                  <i className="ri-pencil-line" />
                </button>
                <button
                  type="button"
                  className="btn btn-sm btn-soft-danger"
                  title="Supprimer"
                  aria-label={`Supprimer ${entry.name}`}
                  onClick={() => void onDelete(entry)}
                >
                  <i className="ri-delete-bin-line" />
                </button>
              </li>
            ),
          )}
        </ul>
      )}
    </Card>
  );
}
