// The third parties: who owes whom, their list with unpaid commissions, creation, the statement and
// the movement of money between a third party and a treasury account.
import { useCallback, useEffect, useState, type FormEvent } from 'react';
import { Link } from 'react-router-dom';
import { errorMessage } from '../core/api';
import { DataTable, Field, Modal, PageTitle, RowActionItem, RowActions, Select, TextInput, labelOptions } from '../core/components';
import { formatGnf } from '../core/format';
import { moneyText, ZERO } from '../core/money';
import { createThirdParty, fetchAccounts, fetchCommissions, fetchThirdParties, fetchThirdPartyEntries, fetchThirdPartyStatement, postThirdPartyMovement } from './api';
import { commissionsTotal, partyCommissions } from './commissions';
import { showPdf, STATEMENT_FAILED } from './documents';
import { frDate } from './format';
import { labelOf, statementEntryType, THIRD_PARTY_KIND_LABELS } from './labels';
import { PartyMovementDialog } from './PartyMovementDialog';
import { balanceOf, createPartyBody, listBalance, NEW_PARTY, partyTotals, type PartyForm } from './parties';
import type { CommissionEntry, ThirdParty, ThirdPartyEntry, TreasuryAccount } from './records';
import { usePage } from './usePage';

const KIND_OPTIONS = labelOptions(THIRD_PARTY_KIND_LABELS);
export const PARTY_NAME_REQUIRED = 'Le nom du tiers est obligatoire.';
const toneClass = (tone: string) => (tone === 'muted' ? 'text-muted' : 'text-' + tone);

export function TreasuryThirdPartiesPage() {
  const page = usePage();
  const { fail } = page;
  const [parties, setParties] = useState<ThirdParty[]>([]);
  const [accounts, setAccounts] = useState<TreasuryAccount[]>([]);
  const [payable, setPayable] = useState<CommissionEntry[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [creating, setCreating] = useState(false);
  const [form, setForm] = useState<PartyForm>(NEW_PARTY);
  const [moving, setMoving] = useState<ThirdParty | null>(null);
  const [statement, setStatement] = useState<{ party: ThirdParty; entries: ThirdPartyEntry[] } | null>(null);

  const reload = useCallback(async () => {
    const [list, accountList, commissions] = await Promise.allSettled([
      fetchThirdParties(),
      fetchAccounts(),
      fetchCommissions({ status: 'payable' }).catch(() => [] as CommissionEntry[]),
    ]);
    if (list.status === 'fulfilled') setParties(list.value);
    if (accountList.status === 'fulfilled') setAccounts(accountList.value);
    if (commissions.status === 'fulfilled') setPayable(commissions.value);
    const failed = [list, accountList].find((r) => r.status === 'rejected');
    if (failed) fail(errorMessage(failed.reason));
    else setLoaded(true);
  }, [fail]);

  useEffect(() => {
    void reload();
  }, [reload]);

  function submitCreate(event: FormEvent) {
    event.preventDefault();
    if (form.name.trim() === '') {
      fail(PARTY_NAME_REQUIRED);
      return;
    }
    const typed = form.name;
    void page.write(() => createThirdParty(createPartyBody(form)), 'Tiers « ' + typed + ' » créé.', reload).then((done) => {
      if (!done) return;
      setForm((f) => ({ ...NEW_PARTY, kind: f.kind }));
      setCreating(false);
    });
  }

  function openStatement(party: ThirdParty) {
    setStatement({ party, entries: [] });
    fetchThirdPartyEntries(party.id).then(
      (entries) => setStatement((s) => (s && s.party.id === party.id ? { party, entries } : s)),
      (e: unknown) => fail(errorMessage(e)),
    );
  }

  const totals = partyTotals(parties);
  const dueTo = (party: ThirdParty) => partyCommissions(payable, party.id);

  return (
    <>
      <PageTitle title="Tiers (agents, cambistes, apporteurs)" pageTitle="Trésorerie" />
      {page.notices}
      <div className="row">
        <div className="col-md-6">
          <div className="card">
            <div className="card-body">
              <div className="text-muted">On doit aux tiers</div>
              <div className="fs-3 text-success" data-testid="we-owe">
                {formatGnf(moneyText(totals.weOwe))}
              </div>
              <div className="small text-muted">Somme des soldes négatifs (agents, cambistes, apporteurs)</div>
            </div>
          </div>
        </div>
        <div className="col-md-6">
          <div className="card">
            <div className="card-body">
              <div className="text-muted">Les tiers nous doivent</div>
              <div className="fs-3 text-danger" data-testid="they-owe">
                {formatGnf(moneyText(totals.theyOwe))}
              </div>
              <div className="small text-muted">Somme des soldes positifs</div>
            </div>
          </div>
        </div>
      </div>
      <DataTable
        title={'Tiers (' + parties.length + ')'}
        rows={parties}
        rowKey={(p) => p.id}
        loading={!loaded}
        searchAccessor={(p) => p.name + ' ' + (p.phone ?? '')}
        searchPlaceholder="Rechercher un tiers..."
        emptyText="Aucun tiers enregistré."
        headerActions={
          <button type="button" className="btn btn-sm btn-primary" onClick={() => setCreating(true)}>
            <i className="ri-add-line me-1" />
            Nouveau tiers
          </button>
        }
        columns={[
          {
            key: 'name',
            header: 'Tiers',
            sortable: true,
            value: (p) => p.name,
            render: (p) => (
              <>
                <Link to={'/treasury/third-parties/' + p.id}>{p.name}</Link>
                <div className="small text-muted">
                  {labelOf(THIRD_PARTY_KIND_LABELS, p.kind)}
                  {p.phone && ' · ' + p.phone}
                </div>
              </>
            ),
          },
          {
            key: 'balance',
            header: 'Solde',
            headerClassName: 'text-end',
            className: 'text-end',
            sortable: true,
            value: (p) => Number(p.balance),
            render: (p) => {
              const shown = listBalance(balanceOf(p));
              const due = commissionsTotal(dueTo(p));
              return (
                <>
                  <span className={toneClass(shown.tone)} title={shown.title}>
                    {shown.text}
                  </span>
                  {due > ZERO && (
                    <div className="small text-warning-emphasis" title="Commissions constatées non encore payées">
                      + {formatGnf(moneyText(due))} de commissions dues
                    </div>
                  )}
                </>
              );
            },
          },
          {
            key: 'actions',
            header: 'Actions',
            headerClassName: 'text-end',
            className: 'text-end',
            render: (p) => (
              <RowActions>
                <RowActionItem icon="ri-file-list-3-line" label="Relevé" onClick={() => openStatement(p)} />
                <RowActionItem
                  icon="ri-file-pdf-line"
                  label="Relevé PDF"
                  onClick={() => void showPdf(() => fetchThirdPartyStatement(p.id), fail, STATEMENT_FAILED)}
                />
                <RowActionItem icon="ri-arrow-left-right-line" tone="primary" label="Mouvement" onClick={() => setMoving(p)} />
              </RowActions>
            ),
          },
        ]}
      />

      <Modal
        open={creating}
        onClose={() => setCreating(false)}
        title="Nouveau tiers"
        footer={
          <>
            <button type="button" className="btn btn-light" onClick={() => setCreating(false)}>
              Annuler
            </button>
            <button type="submit" form="party-create" className="btn btn-primary" disabled={page.busy || form.name.trim() === ''}>
              Créer
            </button>
          </>
        }
      >
        <form id="party-create" className="modal-body" onSubmit={submitCreate}>
          <div className="row">
            <Field label="Type" htmlFor="tp-kind" col={6}>
              <Select id="tp-kind" value={form.kind} options={KIND_OPTIONS} onChange={(kind) => setForm({ ...form, kind })} />
            </Field>
            <Field label="Nom" htmlFor="tp-name" col={6}>
              <TextInput id="tp-name" value={form.name} onChange={(name) => setForm({ ...form, name })} />
            </Field>
            <Field label="Téléphone" htmlFor="tp-phone" col={6}>
              <TextInput id="tp-phone" value={form.phone} onChange={(phone) => setForm({ ...form, phone })} />
            </Field>
            <Field label="Compte mobile money" htmlFor="tp-momo" col={6}>
              <TextInput id="tp-momo" value={form.mobile_money_account} onChange={(mobile_money_account) => setForm({ ...form, mobile_money_account })} />
            </Field>
            <div className="col-12">
              <Field label="Adresse" htmlFor="tp-address">
                <TextInput id="tp-address" value={form.address} onChange={(address) => setForm({ ...form, address })} />
              </Field>
            </div>
          </div>
          <p className="small text-muted mb-0">
            Solde <span className="text-danger">positif</span> : le tiers doit à l'entreprise. Solde <span className="text-success">négatif</span> :
            l'entreprise doit au tiers.
          </p>
        </form>
      </Modal>

      {moving && (
        <PartyMovementDialog
          key={moving.id}
          party={moving}
          accounts={accounts}
          busy={page.busy}
          onClose={() => setMoving(null)}
          onSubmit={(body) => {
            const party = moving;
            void page.write(() => postThirdPartyMovement(party.id, body), 'Opération enregistrée.', reload).then((done) => {
              if (done) setMoving(null);
            });
          }}
        />
      )}

      {statement && <StatementDialog party={statement.party} entries={statement.entries} due={dueTo(statement.party)} onClose={() => setStatement(null)} />}
    </>
  );
}

interface StatementDialogProps {
  party: ThirdParty;
  entries: readonly ThirdPartyEntry[];
  due: readonly CommissionEntry[];
  onClose: () => void;
}

function StatementDialog({ party, entries, due, onClose }: StatementDialogProps) {
  const total = commissionsTotal(due);
  return (
    <Modal
      open
      size="lg"
      onClose={onClose}
      title={'Relevé — ' + party.name}
      footer={
        <button type="button" className="btn btn-light" onClick={onClose}>
          Fermer
        </button>
      }
    >
      <div className="modal-body">
        {total > ZERO && (
          <div className="alert alert-warning" data-testid="statement-commissions">
            <strong>Commissions constatées non réglées : {formatGnf(moneyText(total))}</strong>
            <ul className="mb-1">
              {due.map((c) => (
                <li key={c.id}>
                  {c.reference ?? 'facture'} — base {formatGnf(c.base_amount)} → {formatGnf(c.amount)}{' '}
                  <span className="text-muted">({frDate(c.created_at)})</span>
                </li>
              ))}
            </ul>
            Réglez-les depuis <strong>Finances › Commissions › À payer</strong> — le versement apparaîtra alors ci-dessous et impactera le solde.
          </div>
        )}
        <div className="table-responsive">
          <table className="table table-sm align-middle mb-0">
            <thead className="table-light">
              <tr>
                <th scope="col">Date</th>
                <th scope="col">Type</th>
                <th scope="col" className="text-end">
                  Montant
                </th>
                <th scope="col">Solde</th>
                <th scope="col">Note</th>
              </tr>
            </thead>
            <tbody>
              {entries.length === 0 ? (
                <tr>
                  <td colSpan={5} className="text-center text-muted">
                    Aucun mouvement.
                  </td>
                </tr>
              ) : (
                entries.map((e) => (
                  <tr key={e.id}>
                    <td>{frDate(e.created_at)}</td>
                    <td>{statementEntryType(e.entry_type)}</td>
                    <td className="text-end">
                      {formatGnf(e.amount)}
                      {e.fx_currency && (
                        <div className="small text-muted">
                          {e.fx_amount} {e.fx_currency} (taux {e.fx_rate})
                        </div>
                      )}
                    </td>
                    <td>{formatGnf(e.balance_after)}</td>
                    <td>{e.note ?? '—'}</td>
                  </tr>
                ))
              )}
            </tbody>
          </table>
        </div>
      </div>
    </Modal>
  );
}

