// The treasury accounts: their balances and the GNF total, creation and edit, a money entry or exit
// on one account, and a transfer between two accounts of one currency.
import { useCallback, useEffect, useState, type FormEvent } from 'react';
import { errorMessage } from '../core/api';
import { AmountInput, CheckField, DataTable, Field, Modal, PageTitle, RowActionItem, RowActions, Select, TextInput, labelOptions } from '../core/components';
import { formatGnf, formatMoney } from '../core/format';
import { moneyText, parseMoney } from '../core/money';
import { createAccount, fetchAccounts, fetchAvailableCurrencies, postMovement, postTransfer, updateAccount } from './api';
import {
  activeAccounts,
  balanceWarning,
  canTransfer,
  createAccountBody,
  currencyChoices,
  editAccountBody,
  editCurrencyChoices,
  editForm,
  EMPTY_TRANSFER,
  freshMovement,
  gnfTotal,
  isAboveZero,
  movementBody,
  NEW_ACCOUNT,
  transferBody,
  transferDestinations,
  type AccountForm,
  type EditForm,
  type MovementForm,
  type TransferForm,
} from './accounts';
import { COLLECTED_METHOD_LABELS, labelOf, TREASURY_ACCOUNT_KIND_LABELS } from './labels';
import type { MoneyDirection, TreasuryAccount } from './records';
import { usePage } from './usePage';

const KIND_OPTIONS = labelOptions(TREASURY_ACCOUNT_KIND_LABELS);
const METHOD_OPTIONS = labelOptions(COLLECTED_METHOD_LABELS);
export const NAME_REQUIRED = 'Le nom du compte est obligatoire.';

const numberOf = (amount: string) => Number(amount);

export function TreasuryAccountsPage() {
  const page = usePage();
  const { fail } = page;
  const [accounts, setAccounts] = useState<TreasuryAccount[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [currencies, setCurrencies] = useState<string[]>(['GNF']);
  const [creating, setCreating] = useState(false);
  const [form, setForm] = useState<AccountForm>(NEW_ACCOUNT);
  const [moving, setMoving] = useState<TreasuryAccount | null>(null);
  const [movement, setMovement] = useState<MovementForm>(freshMovement());
  const [transferring, setTransferring] = useState(false);
  const [transfer, setTransfer] = useState<TransferForm>(EMPTY_TRANSFER);
  const [editing, setEditing] = useState<TreasuryAccount | null>(null);
  const [edit, setEdit] = useState<EditForm | null>(null);

  const reload = useCallback(async () => {
    try {
      setAccounts(await fetchAccounts());
      setLoaded(true);
    } catch (e) {
      fail(errorMessage(e));
    }
  }, [fail]);

  useEffect(() => {
    void reload();
    void fetchAvailableCurrencies().then(
      (reply) => setCurrencies(currencyChoices(reply)),
      () => setCurrencies(currencyChoices(null)),
    );
  }, [reload]);

  function submitCreate(event: FormEvent) {
    event.preventDefault();
    if (form.name.trim() === '') {
      fail(NAME_REQUIRED);
      return;
    }
    const typed = form.name;
    void page
      .write(() => createAccount(createAccountBody(form)), 'Compte « ' + typed + ' » créé.', reload)
      .then((done) => {
        if (!done) return;
        setForm((f) => ({ ...f, name: '', opening_balance: '0', payment_method_key: '' }));
        setCreating(false);
      });
  }

  function openMovement(account: TreasuryAccount, direction: MoneyDirection) {
    setMovement(freshMovement(direction));
    setMoving(account);
  }

  function submitMovement(event: FormEvent) {
    event.preventDefault();
    if (!moving || !isAboveZero(movement.amount)) return;
    void page.write(() => postMovement(movementBody(moving.id, movement)), 'Écriture enregistrée.', reload).then((done) => {
      if (!done) return;
      setMoving(null);
      setMovement(freshMovement());
    });
  }

  function submitTransfer(event: FormEvent) {
    event.preventDefault();
    if (!canTransfer(transfer, accounts)) return;
    void page.write(() => postTransfer(transferBody(transfer)), 'Virement effectué.', reload).then((done) => {
      if (!done) return;
      setTransferring(false);
      setTransfer(EMPTY_TRANSFER);
    });
  }

  function openEdit(account: TreasuryAccount) {
    setEdit(editForm(account));
    setEditing(account);
  }

  function submitEdit(event: FormEvent) {
    event.preventDefault();
    if (!editing || !edit || edit.name.trim() === '') return;
    void page.write(() => updateAccount(editing.id, editAccountBody(edit)), 'Compte mis à jour.', reload).then((done) => {
      if (done) setEditing(null);
    });
  }

  const total = gnfTotal(accounts);
  const sources = activeAccounts(accounts);
  const destinations = transferDestinations(accounts, transfer.from_account_id);
  const closeMovement = () => setMoving(null);

  return (
    <>
      <PageTitle title="Comptes de trésorerie" pageTitle="Trésorerie" />
      {page.notices}
      <DataTable
        title={
          <>
            Comptes ({accounts.length})
            <span className="text-muted fs-13 fw-normal ms-3">
              Total GNF : <strong data-testid="gnf-total">{formatGnf(moneyText(total))}</strong>
            </span>
          </>
        }
        headerActions={
          <>
            <button type="button" className="btn btn-sm btn-light" disabled={accounts.length < 2} onClick={() => setTransferring(true)}>
              <i className="ri-arrow-left-right-line me-1" />
              Virement interne
            </button>
            <button type="button" className="btn btn-sm btn-primary" onClick={() => setCreating(true)}>
              <i className="ri-add-line me-1" />
              Nouveau compte
            </button>
          </>
        }
        rows={accounts}
        rowKey={(a) => a.id}
        loading={!loaded}
        searchAccessor={(a) => a.name}
        searchPlaceholder="Rechercher un compte..."
        emptyText="Aucun compte de trésorerie."
        columns={[
          {
            key: 'name',
            header: 'Compte',
            sortable: true,
            value: (a) => a.name,
            render: (a) => (
              <>
                <span className="fw-medium">{a.name}</span>
                {!a.is_active && <span className="badge bg-secondary-subtle text-secondary ms-2">inactif</span>}
                <div className="small text-muted">
                  {labelOf(TREASURY_ACCOUNT_KIND_LABELS, a.kind)}
                  {a.payment_method_key && ' · auto : ' + a.payment_method_key}
                </div>
              </>
            ),
          },
          { key: 'currency', header: 'Devise', render: (a) => a.currency_code },
          {
            key: 'balance',
            header: 'Solde',
            headerClassName: 'text-end',
            className: 'text-end',
            sortable: true,
            value: (a) => numberOf(a.current_balance),
            render: (a) => (
              <span className={'fw-semibold' + ((parseMoney(a.current_balance) ?? 0n) < 0n ? ' text-danger' : '')}>
                {formatMoney(a.current_balance, a.currency_code)}
              </span>
            ),
          },
          {
            key: 'actions',
            header: 'Actions',
            headerClassName: 'text-end',
            className: 'text-end',
            render: (a) => (
              <RowActions>
                <RowActionItem icon="ri-arrow-down-line" tone="success" label="Entrée d'argent" onClick={() => openMovement(a, 'in')} />
                <RowActionItem icon="ri-arrow-up-line" tone="danger" label="Sortie d'argent" onClick={() => openMovement(a, 'out')} />
                <RowActionItem icon="ri-pencil-line" label="Modifier" onClick={() => openEdit(a)} />
              </RowActions>
            ),
          },
        ]}
      />

      <Modal
        open={creating}
        onClose={() => setCreating(false)}
        title="Nouveau compte"
        footer={
          <>
            <button type="button" className="btn btn-light" onClick={() => setCreating(false)}>
              Annuler
            </button>
            <button type="submit" form="account-create" className="btn btn-primary" disabled={page.busy || form.name.trim() === ''}>
              Créer le compte
            </button>
          </>
        }
      >
        <form id="account-create" className="modal-body" onSubmit={submitCreate}>
          <div className="row">
            <div className="col-12">
              <Field label="Nom" htmlFor="acc-name">
                <TextInput id="acc-name" placeholder="Caisse principale, Orange Money…" value={form.name} onChange={(name) => setForm({ ...form, name })} />
              </Field>
            </div>
            <Field label="Type" htmlFor="acc-kind" col={6}>
              <Select id="acc-kind" value={form.kind} options={KIND_OPTIONS} onChange={(kind) => setForm({ ...form, kind })} />
            </Field>
            <Field label="Devise" htmlFor="acc-currency" col={6}>
              <Select
                id="acc-currency"
                value={form.currency_code}
                options={currencies.map((c) => ({ value: c, label: c }))}
                onChange={(currency_code) => setForm({ ...form, currency_code })}
              />
            </Field>
            <Field label="Solde d'ouverture" htmlFor="acc-opening" col={6}>
              <AmountInput id="acc-opening" value={form.opening_balance} onChange={(opening_balance) => setForm({ ...form, opening_balance })} />
            </Field>
            <Field label="Compte d'encaissement automatique (caisse)" htmlFor="acc-method" hint="Optionnel." col={6}>
              <Select id="acc-method" value={form.payment_method_key} options={METHOD_OPTIONS} onChange={(payment_method_key) => setForm({ ...form, payment_method_key })} />
            </Field>
          </div>
        </form>
      </Modal>

      <Modal
        open={moving !== null}
        onClose={closeMovement}
        title={(movement.direction === 'in' ? 'Entrée' : 'Sortie') + ' — ' + (moving?.name ?? '')}
        footer={
          <>
            <button type="button" className="btn btn-light" onClick={closeMovement}>
              Annuler
            </button>
            <button type="submit" form="account-movement" className="btn btn-primary" disabled={page.busy || !isAboveZero(movement.amount)}>
              Enregistrer
            </button>
          </>
        }
      >
        <form id="account-movement" className="modal-body" onSubmit={submitMovement}>
          <Field label="Montant" htmlFor="mv-amount">
            <AmountInput id="mv-amount" autoFocus value={movement.amount} onChange={(amount) => setMovement({ ...movement, amount })} />
          </Field>
          <Field label="Note / objet" htmlFor="mv-note">
            <TextInput id="mv-note" value={movement.note} onChange={(note) => setMovement({ ...movement, note })} />
          </Field>
          <CheckField
            id="mv-receipt"
            label="Générer un numéro de reçu"
            checked={movement.issue_receipt}
            onChange={(issue_receipt) => setMovement({ ...movement, issue_receipt })}
          />
        </form>
      </Modal>

      <Modal
        open={transferring}
        onClose={() => setTransferring(false)}
        title="Virement interne"
        footer={
          <>
            <button type="button" className="btn btn-light" onClick={() => setTransferring(false)}>
              Annuler
            </button>
            <button type="submit" form="account-transfer" className="btn btn-primary" disabled={page.busy || !canTransfer(transfer, accounts)}>
              Transférer
            </button>
          </>
        }
      >
        <form id="account-transfer" className="modal-body" onSubmit={submitTransfer}>
          <div className="row">
            <Field label="Depuis" htmlFor="tr-from" col={6}>
              <select
                id="tr-from"
                className="form-select"
                value={transfer.from_account_id}
                onChange={(e) => {
                  const from = e.target.value;
                  const reachable = transferDestinations(accounts, from).some((a) => a.id === transfer.to_account_id);
                  setTransfer({ ...transfer, from_account_id: from, to_account_id: reachable ? transfer.to_account_id : '' });
                }}
              >
                <option value="">—</option>
                {sources.map((a) => (
                  <option key={a.id} value={a.id}>
                    {a.name + ' (' + a.currency_code + ')'}
                  </option>
                ))}
              </select>
            </Field>
            <Field label="Vers" htmlFor="tr-to" col={6}>
              <select id="tr-to" className="form-select" value={transfer.to_account_id} onChange={(e) => setTransfer({ ...transfer, to_account_id: e.target.value })}>
                <option value="">—</option>
                {destinations.map((a) => (
                  <option key={a.id} value={a.id}>
                    {a.name + ' (' + a.currency_code + ')'}
                  </option>
                ))}
              </select>
              {transfer.from_account_id !== '' && destinations.length === 0 && (
                <div className="form-text text-danger">Aucun autre compte dans cette devise.</div>
              )}
            </Field>
          </div>
          <Field label="Montant" htmlFor="tr-amount">
            <AmountInput id="tr-amount" value={transfer.amount} onChange={(amount) => setTransfer({ ...transfer, amount })} />
          </Field>
          <Field label="Note" htmlFor="tr-note">
            <TextInput id="tr-note" value={transfer.note} onChange={(note) => setTransfer({ ...transfer, note })} />
          </Field>
        </form>
      </Modal>

      <Modal
        open={editing !== null && edit !== null}
        onClose={() => setEditing(null)}
        title={'Modifier — ' + (editing?.name ?? '')}
        footer={
          <>
            <button type="button" className="btn btn-light" onClick={() => setEditing(null)}>
              Annuler
            </button>
            <button type="submit" form="account-edit" className="btn btn-primary" disabled={page.busy || !edit || edit.name.trim() === ''}>
              Enregistrer
            </button>
          </>
        }
      >
        {editing && edit && (
          <form id="account-edit" className="modal-body" onSubmit={submitEdit}>
            <div className="row">
              <Field label="Nom" htmlFor="ed-name" col={6}>
                <TextInput id="ed-name" value={edit.name} onChange={(name) => setEdit({ ...edit, name })} />
              </Field>
              <Field label="Type" htmlFor="ed-kind" hint="Ex. corriger un coffre créé par erreur en « Caisse »" col={6}>
                <Select id="ed-kind" value={edit.kind} options={KIND_OPTIONS} onChange={(kind) => setEdit({ ...edit, kind })} />
              </Field>
              <Field label="Devise" htmlFor="ed-currency" col={6}>
                <Select
                  id="ed-currency"
                  value={edit.currency_code}
                  options={editCurrencyChoices(currencies, editing.currency_code).map((c) => ({ value: c, label: c }))}
                  onChange={(currency_code) => setEdit({ ...edit, currency_code })}
                />
              </Field>
            </div>
            {balanceWarning(editing) && (
              <div className="alert alert-warning py-2 small" data-testid="balance-warning">
                Solde existant ({formatMoney(editing.current_balance, edit.currency_code)}) : les écritures ne sont pas converties si le type ou la devise
                change.
              </div>
            )}
            <Field label="Compte d'encaissement automatique (caisse)" htmlFor="ed-method" hint="Optionnel.">
              <Select id="ed-method" value={edit.payment_method_key} options={METHOD_OPTIONS} onChange={(payment_method_key) => setEdit({ ...edit, payment_method_key })} />
            </Field>
            <Field label="Note" htmlFor="ed-note">
              <TextInput id="ed-note" value={edit.note} onChange={(note) => setEdit({ ...edit, note })} />
            </Field>
            <CheckField id="ed-active" label="Compte actif" checked={edit.is_active} onChange={(is_active) => setEdit({ ...edit, is_active })} />
          </form>
        )}
      </Modal>
    </>
  );
}
