// One third party: its card, its balance and commissions, its movements with their receipts, and
// its edit. Movements are recorded from the list page; this page only reads them.
import { useCallback, useEffect, useState, type FormEvent } from 'react';
import { Link, useParams } from 'react-router-dom';
import { errorMessage } from '../core/api';
import { Card, CheckField, DataTable, Field, Modal, PageTitle, RowActionItem, RowActions, Select, TextInput, labelOptions } from '../core/components';
import { formatGnf } from '../core/format';
import { moneyText } from '../core/money';
import { fetchCommissions, fetchThirdParty, fetchThirdPartyEntries, fetchThirdPartyStatement, updateThirdParty } from './api';
import { commissionsTotal, partyCommissions } from './commissions';
import { showPdf, STATEMENT_FAILED } from './documents';
import { frDate } from './format';
import { COMMISSION_STATUS_LABELS, labelOf, pageEntryType, THIRD_PARTY_KIND_LABELS } from './labels';
import { balanceCard, balanceOf, editPartyBody, entryAmount, partyEditForm, type PartyEditForm } from './parties';
import { useLedgerReceipts } from './receipts';
import type { CommissionEntry, ThirdParty, ThirdPartyEntry } from './records';
import { usePage } from './usePage';

const KIND_OPTIONS = labelOptions(THIRD_PARTY_KIND_LABELS);
const toneClass = (tone: string) => (tone === 'muted' ? 'text-muted' : 'text-' + tone);
const title = (text: string) => <PageTitle title={text} pageTitle="Trésorerie" parentTo="/treasury/third-parties" />;

type Tab = 'mouvements' | 'commissions';

export function ThirdPartyDetailPage() {
  const { thirdPartyId = '' } = useParams();
  // Another third party starts from nothing: its own tab, messages and dialog.
  return <PartyFile key={thirdPartyId} id={thirdPartyId} />;
}

function PartyFile({ id }: { id: string }) {
  const page = usePage();
  const { fail } = page;
  const [party, setParty] = useState<ThirdParty | null>(null);
  const [entries, setEntries] = useState<ThirdPartyEntry[]>([]);
  const [commissions, setCommissions] = useState<CommissionEntry[]>([]);
  const [tab, setTab] = useState<Tab>('mouvements');
  const [edit, setEdit] = useState<PartyEditForm | null>(null);
  const [editError, setEditError] = useState('');
  const receipts = useLedgerReceipts(page);

  const reload = useCallback(async () => {
    try {
      const [found, list, owed] = await Promise.all([
        fetchThirdParty(id),
        fetchThirdPartyEntries(id),
        fetchCommissions({ third_party_id: id }).catch(() => [] as CommissionEntry[]),
      ]);
      setParty(found);
      setEntries(list);
      setCommissions(owed);
      fail('');
    } catch (e) {
      fail(errorMessage(e));
    }
  }, [id, fail]);

  useEffect(() => {
    void reload();
  }, [reload]);

  function submitEdit(event: FormEvent) {
    event.preventDefault();
    if (!edit || edit.name.trim() === '') return;
    setEditError('');
    void page.write(() => updateThirdParty(id, editPartyBody(edit)), null, reload, setEditError).then((done) => {
      if (done) setEdit(null);
    });
  }

  if (!party) {
    return (
      <>
        {title('Tiers')}
        {page.error ? (
          <div className="alert alert-danger" role="alert" data-testid="party-load-error">
            {page.error}
          </div>
        ) : (
          <p className="text-muted">Chargement…</p>
        )}
      </>
    );
  }

  const balance = balanceCard(balanceOf(party));
  const payable = partyCommissions(commissions, party.id, 'payable');
  const paid = partyCommissions(commissions, party.id, 'paid');
  const statement = () => void showPdf(() => fetchThirdPartyStatement(id), fail, STATEMENT_FAILED);

  return (
    <>
      {title(party.name)}
      {page.notices}
      <div className="d-flex gap-2 mb-3">
        <Link to="/treasury/third-parties" className="btn btn-sm btn-light">
          <i className="ri-arrow-left-line me-1" />
          Retour aux tiers
        </Link>
        <button type="button" className="btn btn-sm btn-light" onClick={statement}>
          <i className="ri-file-pdf-line me-1" />
          Relevé PDF
        </button>
      </div>
      <div className="row">
        <div className="col-lg-5">
          <Card
            title="Fiche tiers"
            actions={
              <button type="button" className="btn btn-sm btn-soft-primary" onClick={() => {
                  setEditError('');
                  setEdit(partyEditForm(party));
                }}>
                <i className="ri-pencil-line me-1" />
                Modifier
              </button>
            }
          >
            <dl className="row mb-0">
              <dt className="col-5">Nature</dt>
              <dd className="col-7">{labelOf(THIRD_PARTY_KIND_LABELS, party.kind)}</dd>
              <dt className="col-5">Téléphone</dt>
              <dd className="col-7">{party.phone || '—'}</dd>
              <dt className="col-5">Compte mobile money</dt>
              <dd className="col-7">{party.mobile_money_account || '—'}</dd>
              <dt className="col-5">Adresse</dt>
              <dd className="col-7">{party.address || '—'}</dd>
              <dt className="col-5">Statut</dt>
              <dd className="col-7">
                {party.is_active ? (
                  <span className="badge bg-success-subtle text-success">Actif</span>
                ) : (
                  <span className="badge bg-secondary-subtle text-secondary">Inactif</span>
                )}
              </dd>
              <dt className="col-5">Compte utilisateur lié</dt>
              <dd className="col-7">{party.linked_user_id ? 'Oui' : 'Aucun'}</dd>
            </dl>
            {party.note && <p className="small mt-2 mb-0">{party.note}</p>}
          </Card>
        </div>
        <div className="col-lg-7">
          <div className="row">
            <div className="col-md-6">
              <Card title="Solde">
                <div className={'fs-3 ' + toneClass(balance.tone)} data-testid="party-balance">
                  {balance.text}
                </div>
                <div className="small text-muted">{balance.line}</div>
              </Card>
            </div>
            <div className="col-md-6">
              <Card title="Commissions">
                <div className="fs-3 text-warning-emphasis" data-testid="party-commissions">
                  {formatGnf(moneyText(commissionsTotal(payable)))}
                </div>
                <div className="small text-muted">à payer · déjà versées : {formatGnf(moneyText(commissionsTotal(paid)))}</div>
              </Card>
            </div>
          </div>
        </div>
      </div>
      <ul className="nav nav-tabs nav-tabs-custom mb-3" role="tablist">
        {(
          [
            ['mouvements', 'Mouvements'],
            ['commissions', 'Commissions (' + commissions.length + ')'],
          ] as const
        ).map(([key, label]) => (
          <li className="nav-item" key={key} role="presentation">
            <button type="button" role="tab" aria-selected={tab === key} className={'nav-link' + (tab === key ? ' active' : '')} onClick={() => setTab(key)}>
              {label}
            </button>
          </li>
        ))}
      </ul>
      {tab === 'mouvements' ? (
        <DataTable
          title={'Mouvements (' + entries.length + ')'}
          rows={entries}
          rowKey={(e) => e.id}
          storageKey="third-party-entries"
          emptyText="Aucun mouvement pour ce tiers."
          columns={[
            { key: 'date', header: 'Date', sortable: true, value: (e) => e.created_at, render: (e) => frDate(e.created_at) },
            { key: 'type', header: 'Type', render: (e) => pageEntryType(e.entry_type) },
            { key: 'note', header: 'Libellé', render: (e) => e.note || '—' },
            {
              key: 'amount',
              header: 'Montant',
              headerClassName: 'text-end',
              className: 'text-end',
              render: (e) => {
                const shown = entryAmount(e);
                return <span className={shown.tone ? 'text-' + shown.tone : undefined}>{shown.text}</span>;
              },
            },
            { key: 'after', header: 'Solde après', headerClassName: 'text-end', className: 'text-end', render: (e) => formatGnf(e.balance_after) },
            {
              key: 'actions',
              header: 'Actions',
              headerClassName: 'text-end',
              className: 'text-end',
              render: (e) => {
                const ledgerId = e.ledger_entry_id;
                if (!ledgerId) return null;
                return (
                  <RowActions>
                    <RowActionItem icon="ri-file-pdf-line" label="Reçu PDF" onClick={() => receipts.open(ledgerId)} />
                    <RowActionItem
                      icon="ri-whatsapp-line"
                      tone="success"
                      label="Envoyer le reçu par WhatsApp"
                      disabled={receipts.sending.has(ledgerId)}
                      onClick={() => void receipts.send(ledgerId)}
                    />
                  </RowActions>
                );
              },
            },
          ]}
        />
      ) : (
        <DataTable
          title={'Commissions (' + commissions.length + ')'}
          rows={commissions}
          rowKey={(c) => c.id}
          storageKey="third-party-commissions"
          emptyText="Aucune commission pour ce tiers."
          columns={[
            { key: 'date', header: 'Date', sortable: true, value: (c) => c.created_at, render: (c) => frDate(c.created_at) },
            { key: 'reference', header: 'Référence', render: (c) => c.reference ?? '—' },
            { key: 'base', header: 'Base', render: (c) => formatGnf(c.base_amount) },
            { key: 'amount', header: 'Commission', render: (c) => formatGnf(c.amount) },
            { key: 'status', header: 'Statut', render: (c) => labelOf(COMMISSION_STATUS_LABELS, c.status) },
          ]}
        />
      )}

      <Modal
        open={edit !== null}
        onClose={() => setEdit(null)}
        title="Modifier le tiers"
        footer={
          <>
            <button type="button" className="btn btn-light" onClick={() => setEdit(null)}>
              Annuler
            </button>
            <button type="submit" form="party-edit" className="btn btn-primary" disabled={page.busy || !edit || edit.name.trim() === ''}>
              Enregistrer
            </button>
          </>
        }
      >
        {edit && (
          <form id="party-edit" className="modal-body" onSubmit={submitEdit}>
            {editError && (
              <div className="alert alert-danger" role="alert">
                {editError}
              </div>
            )}
            <div className="row">
              <Field label="Nom *" htmlFor="pe-name" col={6}>
                <TextInput id="pe-name" value={edit.name} onChange={(name) => setEdit({ ...edit, name })} />
              </Field>
              <Field label="Nature" htmlFor="pe-kind" col={6}>
                <Select id="pe-kind" value={edit.kind} options={KIND_OPTIONS} onChange={(kind) => setEdit({ ...edit, kind })} />
              </Field>
              <Field label="Téléphone" htmlFor="pe-phone" col={6}>
                <TextInput id="pe-phone" value={edit.phone} onChange={(phone) => setEdit({ ...edit, phone })} />
              </Field>
              <Field label="Compte mobile money (Orange Money, MTN MoMo)" htmlFor="pe-momo" col={6}>
                <TextInput id="pe-momo" value={edit.mobile_money_account} onChange={(mobile_money_account) => setEdit({ ...edit, mobile_money_account })} />
              </Field>
            </div>
            <Field label="Adresse" htmlFor="pe-address">
              <TextInput id="pe-address" value={edit.address} onChange={(address) => setEdit({ ...edit, address })} />
            </Field>
            <Field label="Note" htmlFor="pe-note">
              <TextInput id="pe-note" value={edit.note} onChange={(note) => setEdit({ ...edit, note })} />
            </Field>
            <CheckField id="pe-active" label="Tiers actif" checked={edit.is_active} onChange={(is_active) => setEdit({ ...edit, is_active })} />
          </form>
        )}
      </Modal>
    </>
  );
}
