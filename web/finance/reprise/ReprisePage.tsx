// The history takeover: the go-live date, the opening balances of customers and suppliers, the
// opening inventory, the documents open at go-live, and the lock after which nothing more is entered.
import { useCallback, useEffect, useId, useMemo, useState } from 'react';
import { errorMessage } from '../../core/api';
import { Alert, AmountInput, Card, PageTitle, Select, Tabs } from '../../core/components';
import { formatGnf } from '../../core/format';
import { variantOptions } from '../../stock';
import {
  applyOpeningInventory,
  closeReprise,
  fetchDistributionCustomers,
  fetchPartyRows,
  fetchProducts,
  fetchRepriseDocuments,
  fetchRepriseStatus,
  fetchStores,
  fetchSuppliers,
  postOpeningBalance,
  saveGoLiveDate,
  type PartyKind,
} from './api';
import { OpenDocumentsCard } from './OpenDocumentsCard';
import { ArticlePicker, LinesTable, type LineColumn } from './parts';
import type { InventoryLine, NamedRow, Party, RepriseDocuments, RepriseStatus } from './records';
import { countsLine, keptDepot, keptInventoryLines, matchingParties, partyOf } from './rules';

const PARTY_TABS: { key: PartyKind; title: string }[] = [
  { key: 'customers', title: 'Clients' },
  { key: 'suppliers', title: 'Fournisseurs' },
];
const FIELDS: Record<PartyKind, [string, string]> = {
  customers: ['full_name', 'credit_balance'],
  suppliers: ['name', 'balance'],
};
const INVENTORY_COLUMNS: LineColumn<InventoryLine>[] = [{ title: 'Quantité', field: 'quantity', kind: 'number' }];

interface Lookups {
  stores: NamedRow[];
  suppliers: NamedRow[];
  wholesalers: NamedRow[];
  counterCustomers: Party[];
  articles: { value: string; label: string }[];
}
const NO_LOOKUPS: Lookups = { stores: [], suppliers: [], wholesalers: [], counterCustomers: [], articles: [] };

export interface ReprisePageProps {
  // The browser's confirmation, replaced in tests.
  ask?: (question: string) => boolean;
}

export function ReprisePage({ ask = (q) => window.confirm(q) }: ReprisePageProps) {
  const ids = useId();
  const [status, setStatus] = useState<RepriseStatus | null>(null);
  const [documents, setDocuments] = useState<RepriseDocuments | null>(null);
  const [lookups, setLookups] = useState<Lookups>(NO_LOOKUPS);
  const [goLive, setGoLive] = useState('');
  const [partyTab, setPartyTab] = useState<PartyKind>('customers');
  const [parties, setParties] = useState<Party[]>([]);
  const [amounts, setAmounts] = useState<Record<string, string>>({});
  const [search, setSearch] = useState('');
  const [depot, setDepot] = useState('');
  const [lines, setLines] = useState<InventoryLine[]>([]);
  const [busy, setBusy] = useState<string | null>(null);
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  const locked = status?.opening_closed ?? false;

  const loadStatus = useCallback(async () => {
    try {
      setStatus(await fetchRepriseStatus());
    } catch (e) {
      setError(errorMessage(e));
    }
  }, []);
  const loadDocuments = useCallback(async () => {
    try {
      setDocuments(await fetchRepriseDocuments());
    } catch (e) {
      setError(errorMessage(e));
    }
  }, []);
  const loadLookups = useCallback(async () => {
    try {
      const [stores, products, suppliers, wholesalers, customers] = await Promise.all([
        fetchStores(),
        fetchProducts(),
        fetchSuppliers(),
        fetchDistributionCustomers(),
        fetchPartyRows('customers'),
      ]);
      setLookups({
        stores,
        suppliers,
        wholesalers,
        counterCustomers: customers.map((c) => partyOf(c, 'full_name', 'credit_balance')),
        articles: variantOptions(products).map((o) => ({ value: o.id, label: o.label })),
      });
      // The depot picked stays picked; the first store is only where it starts.
      setDepot((current) => keptDepot(current, stores));
    } catch (e) {
      setError(errorMessage(e));
    }
  }, []);
  const loadParties = useCallback(async (kind: PartyKind) => {
    try {
      const [name, balance] = FIELDS[kind];
      setParties((await fetchPartyRows(kind)).map((row) => partyOf(row, name, balance)));
      setAmounts({});
    } catch (e) {
      setError(errorMessage(e));
    }
  }, []);

  useEffect(() => {
    void loadStatus();
    void loadLookups();
    void loadDocuments();
  }, [loadStatus, loadLookups, loadDocuments]);
  useEffect(() => {
    void loadParties(partyTab);
  }, [partyTab, loadParties]);

  // One write under its marker; both messages cleared first unless `keepMessages`.
  const run = useCallback(async (marker: string, write: () => Promise<void>, done: string, keepMessages = false) => {
    if (!keepMessages) {
      setError('');
      setSuccess('');
    }
    setBusy(marker);
    try {
      await write();
      setSuccess(done);
      return true;
    } catch (e) {
      setError(errorMessage(e));
      return false;
    } finally {
      setBusy(null);
    }
  }, []);

  async function saveDate() {
    if (goLive === '') return;
    if (await run('golive', () => saveGoLiveDate(goLive), 'Date de bascule enregistrée.')) void loadStatus();
  }

  async function saveBalance(party: Party) {
    const amount = amounts[party.id] ?? '';
    if (amount === '' || amount.startsWith('-')) return;
    const ok = await run(party.id, () => postOpeningBalance(partyTab, party.id, amount), 'Solde d\'ouverture enregistré pour ' + party.name + '.');
    if (ok) void loadParties(partyTab);
  }

  async function applyInventory() {
    const kept = keptInventoryLines(lines);
    if (kept.length === 0) {
      setSuccess('');
      setError('Ajoutez au moins une ligne.');
      return;
    }
    let applied = 0;
    const ok = await run(
      'inv',
      async () => {
        applied = await applyOpeningInventory(depot, kept);
      },
      '',
    );
    if (!ok) return;
    setSuccess(applied + " quantité(s) d'ouverture appliquée(s).");
    setLines([]);
    void loadStatus();
  }

  async function lock() {
    if (!ask("Verrouiller la reprise ? Plus aucune saisie d'ouverture ne sera possible.")) return;
    setBusy('lock');
    try {
      await closeReprise();
      await loadStatus();
      setSuccess('Reprise verrouillée.');
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(null);
    }
  }

  const labels = useMemo(() => new Map(lookups.articles.map((a) => [a.value, a.label])), [lookups.articles]);
  const shown = matchingParties(parties, search);

  return (
    <div className="container-fluid">
      <PageTitle title="Reprise d'historique" pageTitle="Finances" />
      {error !== '' && (
        <Alert tone="danger" onClose={() => setError('')}>
          {error}
        </Alert>
      )}
      {success !== '' && (
        <Alert tone="success" onClose={() => setSuccess('')}>
          {success}
        </Alert>
      )}
      {locked && (
        <div className="alert alert-info" role="status" data-testid="reprise-locked">
          <i className="ri-lock-line me-1" aria-hidden="true" />
          La reprise est <strong>verrouillée</strong>.
        </div>
      )}

      <Card title="1 · Date de bascule (go-live)" className="mb-3">
        <div className="row g-2 align-items-end">
          <div className="col-md-5">
            <label className="form-label" htmlFor={ids + 'date'}>
              Date à partir de laquelle les opérations sont « réelles »
            </label>
            <input
              id={ids + 'date'}
              type="date"
              className="form-control"
              value={goLive !== '' ? goLive : (status?.go_live_date ?? '')}
              onChange={(e) => setGoLive(e.target.value)}
              disabled={locked}
            />
          </div>
          <div className="col-md-3">
            <button type="button" className="btn btn-primary" disabled={locked || busy === 'golive'} onClick={() => void saveDate()}>
              Enregistrer
            </button>
          </div>
        </div>
        {status && (
          <p className="text-muted mt-3 mb-0" data-testid="reprise-counts">
            {countsLine(status.counts)}
          </p>
        )}
      </Card>

      <Card title="2 · Soldes d'ouverture des tiers" className="mb-3">
        <p className="text-muted">Dette ou encours initial de chaque tiers, sans écriture de stock ni de trésorerie.</p>
        <Tabs tabs={PARTY_TABS} current={partyTab} onChange={setPartyTab} label="Tiers" />
        <input
          type="search"
          className="form-control mb-2"
          placeholder="Rechercher…"
          aria-label="Rechercher un tiers"
          value={search}
          onChange={(e) => setSearch(e.target.value)}
        />
        <div className="table-responsive">
          <table className="table table-sm align-middle mb-0">
            <thead>
              <tr>
                <th scope="col">Code</th>
                <th scope="col">Nom</th>
                <th scope="col" className="text-end">
                  Solde actuel
                </th>
                <th scope="col">Solde d'ouverture</th>
                <th scope="col">
                  <span className="visually-hidden">Enregistrer</span>
                </th>
              </tr>
            </thead>
            <tbody>
              {shown.length === 0 ? (
                <tr>
                  <td colSpan={5} className="text-muted">
                    Aucun tiers.
                  </td>
                </tr>
              ) : (
                shown.map((p) => (
                  <tr key={p.id}>
                    <td>{p.code ?? '—'}</td>
                    <td>{p.name}</td>
                    <td className="text-end">{formatGnf(p.balance)}</td>
                    <td style={{ maxWidth: 180 }}>
                      <AmountInput
                        className="form-control form-control-sm"
                        label={"Solde d'ouverture — " + p.name}
                        placeholder="0"
                        value={amounts[p.id] ?? ''}
                        onChange={(v) => setAmounts((a) => ({ ...a, [p.id]: v }))}
                        disabled={locked}
                      />
                    </td>
                    <td>
                      <button
                        type="button"
                        className="btn btn-sm btn-soft-success"
                        title="Enregistrer"
                        aria-label={'Enregistrer le solde de ' + p.name}
                        disabled={locked || busy === p.id || (amounts[p.id] ?? '') === ''}
                        onClick={() => void saveBalance(p)}
                      >
                        <i className="ri-check-line" aria-hidden="true" />
                      </button>
                    </td>
                  </tr>
                ))
              )}
            </tbody>
          </table>
        </div>
      </Card>

      <Card title="3 · Inventaire d'ouverture (stock déjà présent)" className="mb-3">
        <div className="row g-2">
          <div className="col-md-4 mb-2">
            <label className="form-label" htmlFor={ids + 'depot'}>
              Dépôt
            </label>
            <Select
              id={ids + 'depot'}
              value={depot}
              options={lookups.stores.map((s) => ({ value: s.id, label: s.name }))}
              onChange={setDepot}
              disabled={locked}
            />
          </div>
        </div>
        <ArticlePicker options={lookups.articles} disabled={locked} onAdd={(v) => setLines((l) => [...l, { variant_id: v, quantity: '0' }])} />
        <LinesTable lines={lines} columns={INVENTORY_COLUMNS} labels={labels} disabled={locked} onChange={setLines} />
        <button type="button" className="btn btn-primary" disabled={locked || busy === 'inv' || lines.length === 0} onClick={() => void applyInventory()}>
          Appliquer l'inventaire
        </button>
        <p className="text-muted small mt-2 mb-0">Fixe les quantités du dépôt (mouvement d'ouverture).</p>
      </Card>

      <OpenDocumentsCard
        stores={lookups.stores}
        suppliers={lookups.suppliers}
        wholesalers={lookups.wholesalers}
        counterCustomers={lookups.counterCustomers}
        articles={lookups.articles}
        labels={labels}
        documents={documents}
        locked={locked}
        busy={busy}
        run={run}
        fail={(message) => {
          setSuccess('');
          setError(message);
        }}
        reload={(withLookups) => {
          void loadStatus();
          void loadDocuments();
          if (withLookups) void loadLookups();
        }}
      />

      <Card title="5 · Verrouiller la reprise" className="mb-3">
        <p className="text-muted">Après verrouillage, plus aucune saisie d'ouverture n'est possible.</p>
        <button
          type="button"
          className="btn btn-danger"
          disabled={locked || busy === 'lock' || !status?.go_live_date}
          onClick={() => void lock()}
        >
          <i className="ri-lock-line me-1" aria-hidden="true" />
          {locked ? 'Reprise verrouillée' : 'Verrouiller la reprise'}
        </button>
      </Card>
    </div>
  );
}
