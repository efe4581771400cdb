// The treasury ledger of one account or of all over a period, with its totals per currency; each
// entry's receipt opens as a PDF or goes out by WhatsApp.
import { useEffect, useMemo, useState } from 'react';
import { errorMessage } from '../core/api';
import { Card, DataTable, Field, PageTitle, RowActionItem, RowActions } from '../core/components';
import { formatMoney } from '../core/format';
import { moneyText } from '../core/money';
import { fetchAccounts, fetchLedger } from './api';
import { frDate } from './format';
import { labelOf, LEDGER_PIECE_TYPE_LABELS } from './labels';
import { ledgerTotals, totalTitle } from './ledger';
import { useLedgerReceipts } from './receipts';
import type { LedgerEntry, LedgerFilters, TreasuryAccount } from './records';
import { usePage } from './usePage';

const NO_FILTER: LedgerFilters = { account_id: '', date_from: '', date_to: '' };

export function TreasuryLedgerPage() {
  const page = usePage();
  const { fail } = page;
  const [accounts, setAccounts] = useState<TreasuryAccount[]>([]);
  const [entries, setEntries] = useState<LedgerEntry[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [filters, setFilters] = useState<LedgerFilters>(NO_FILTER);
  const receipts = useLedgerReceipts(page);

  useEffect(() => {
    // Without the accounts the filter lists none and the column shows "—".
    void fetchAccounts().then(setAccounts, () => undefined);
  }, []);

  useEffect(() => {
    let live = true;
    fetchLedger(filters).then(
      (list) => {
        if (!live) return;
        setEntries(list);
        setLoaded(true);
      },
      (e: unknown) => live && fail(errorMessage(e)),
    );
    return () => {
      live = false;
    };
  }, [filters, fail]);

  const names = useMemo(() => new Map(accounts.map((a) => [a.id, a.name])), [accounts]);
  const totals = useMemo(() => ledgerTotals(entries), [entries]);

  const set = (key: keyof LedgerFilters) => (value: string) => setFilters((f) => ({ ...f, [key]: value }));

  return (
    <>
      <PageTitle title="Grand livre de trésorerie" pageTitle="Trésorerie" />
      {page.notices}
      <Card title="Filtres">
        <div className="row g-2 align-items-end">
          <div className="col-md-4">
            <Field label="Compte" htmlFor="lg-account">
              <select id="lg-account" className="form-select" value={filters.account_id} onChange={(e) => set('account_id')(e.target.value)}>
                <option value="">Tous les comptes</option>
                {accounts.map((a) => (
                  <option key={a.id} value={a.id}>
                    {a.name}
                  </option>
                ))}
              </select>
            </Field>
          </div>
          <div className="col-md-3">
            <Field label="Du" htmlFor="lg-from">
              <input id="lg-from" type="date" className="form-control" value={filters.date_from} onChange={(e) => set('date_from')(e.target.value)} />
            </Field>
          </div>
          <div className="col-md-3">
            <Field label="Au" htmlFor="lg-to">
              <input id="lg-to" type="date" className="form-control" value={filters.date_to} onChange={(e) => set('date_to')(e.target.value)} />
            </Field>
          </div>
          <div className="col-md-2 mb-3">
            <button type="button" className="btn btn-light w-100" onClick={() => setFilters(NO_FILTER)}>
              Réinitialiser
            </button>
          </div>
        </div>
      </Card>
      {totals.length > 0 && (
        <div className="row" data-testid="ledger-totals">
          {totals.map((t) => (
            <div className="col-md-6" key={t.currency}>
              <div className="card">
                <div className="card-body">
                  <div className="text-muted">{totalTitle(t.currency)}</div>
                  <div className="d-flex gap-4 fs-4">
                    <span className="text-success">{formatMoney(moneyText(t.moneyIn), t.currency)}</span>
                    <span className="text-danger">{formatMoney(moneyText(t.moneyOut), t.currency)}</span>
                  </div>
                </div>
              </div>
            </div>
          ))}
        </div>
      )}
      <DataTable
        title={'Écritures (' + entries.length + ')'}
        rows={entries}
        rowKey={(e) => e.id}
        loading={!loaded}
        pageSize={25}
        searchAccessor={(e) => [e.note ?? '', e.reference ?? '', e.receipt_number ?? ''].join(' ')}
        searchPlaceholder="Rechercher dans le libellé..."
        emptyText="Aucune écriture pour ces filtres."
        columns={[
          { key: 'date', header: 'Date', sortable: true, value: (e) => e.entry_date, render: (e) => frDate(e.entry_date) },
          { key: 'account', header: 'Compte', render: (e) => names.get(e.account_id) ?? '—' },
          { key: 'piece', header: 'Nature', render: (e) => labelOf(LEDGER_PIECE_TYPE_LABELS, e.piece_type) },
          { key: 'note', header: 'Libellé', render: (e) => e.note || e.reference || '—' },
          {
            key: 'in',
            header: 'Entrée',
            headerClassName: 'text-end',
            className: 'text-end text-success',
            render: (e) => (e.direction === 'in' ? formatMoney(e.amount, e.currency_code ?? undefined) : ''),
          },
          {
            key: 'out',
            header: 'Sortie',
            headerClassName: 'text-end',
            className: 'text-end text-danger',
            render: (e) => (e.direction === 'out' ? formatMoney(e.amount, e.currency_code ?? undefined) : ''),
          },
          { key: 'balance', header: 'Solde', headerClassName: 'text-end', className: 'text-end', render: (e) => formatMoney(e.balance_after, e.currency_code ?? undefined) },
          { key: 'receipt', header: 'Reçu', render: (e) => e.receipt_number ?? '—' },
          {
            key: 'actions',
            header: 'Actions',
            headerClassName: 'text-end',
            className: 'text-end',
            render: (e) => (
              <RowActions>
                <RowActionItem icon="ri-file-pdf-line" label="Ouvrir le reçu (PDF)" onClick={() => receipts.open(e.id)} />
                <RowActionItem
                  icon="ri-whatsapp-line"
                  tone="success"
                  label="Envoyer le reçu par WhatsApp"
                  disabled={receipts.sending.has(e.id)}
                  onClick={() => void receipts.send(e.id)}
                />
              </RowActions>
            ),
          },
        ]}
      />
    </>
  );
}
