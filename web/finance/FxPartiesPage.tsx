// The debts and claims held in a foreign currency: the exposure per currency, a new debt or claim, the
// settlement of an open balance with the exchange difference it will realise, the statements, and
// the differences realised.
import { useCallback, useEffect, useState, type FormEvent } from 'react';
import { errorMessage } from '../core/api';
import { AmountInput, Card, DataTable, Field, Modal, PageTitle, RowActionItem, RowActions, SearchSelect, TextInput } from '../core/components';
import { formatGnf, formatMoney } from '../core/format';
import { moneyText } from '../core/money';
import { deviceKey, readDevice, writeDevice } from '../core/storage';
import {
  fetchAccounts,
  fetchCurrencyRates,
  fetchCustomers,
  fetchFxExposure,
  fetchFxParties,
  fetchFxRealized,
  fetchFxStatement,
  fetchThirdParties,
  postFxCharge,
  postFxSettlement,
} from './api';
import { frNumber } from './format';
import { chargeMessage, chargeRate, estimate, settleMessage, settlementPrefill, settlementPreview, sideLabel, signedGnf, statementLabel } from './fx';
import type {
  CurrencyRate,
  FxExposure,
  FxPartyBalance,
  FxPartyType,
  FxRealized,
  FxSide,
  FxStatementRow,
  NamedCustomer,
  ThirdParty,
  TreasuryAccount,
} from './records';
import { usePage } from './usePage';

const PARTY_TYPE_LABELS: Record<FxPartyType, string> = { supplier: 'Fournisseur', customer: 'Client', third_party: 'Tiers' };
const TAB_KEY = deviceKey('finance', 'fxPartiesTab');
export const CHARGE_REQUIRED = 'Tiers, montant et taux sont requis.';

type Tab = 'open' | 'realized';

interface PartiesData {
  exposure: FxExposure | null;
  balances: FxPartyBalance[];
  realized: FxRealized | null;
  accounts: TreasuryAccount[];
  customers: NamedCustomer[];
  parties: ThirdParty[];
  rates: CurrencyRate[];
}

const EMPTY: PartiesData = { exposure: null, balances: [], realized: null, accounts: [], customers: [], parties: [], rates: [] };

interface ChargeForm {
  party_type: 'customer' | 'third_party';
  party_id: string;
  side: FxSide;
  currency_code: string;
  fx_amount: string;
  rate: string;
  note: string;
}

const NEW_CHARGE: ChargeForm = { party_type: 'customer', party_id: '', side: 'receivable', currency_code: 'USD', fx_amount: '', rate: '', note: '' };

async function loadParties(): Promise<PartiesData> {
  const [exposure, balances, realized, accounts, customers, parties, rates] = await Promise.all([
    fetchFxExposure(),
    fetchFxParties(),
    fetchFxRealized(),
    fetchAccounts(),
    fetchCustomers(),
    fetchThirdParties(),
    fetchCurrencyRates(),
  ]);
  return { exposure, balances, realized, accounts, customers, parties, rates };
}

function Signed({ value, large }: { value: string | bigint | null | undefined; large?: boolean }) {
  const s = signedGnf(value);
  return <span className={(s.tone === 'muted' ? 'text-muted' : 'text-' + s.tone) + (large ? ' fs-3' : '')}>{s.text}</span>;
}

const typeBadge = (type: FxPartyType) => <span className="badge bg-light text-muted ms-2">{PARTY_TYPE_LABELS[type] ?? type}</span>;

export function FxPartiesPage() {
  const page = usePage();
  const { fail } = page;
  const [data, setData] = useState<PartiesData>(EMPTY);
  const [loaded, setLoaded] = useState(false);
  const [tab, setTab] = useState<Tab>(() => (readDevice(TAB_KEY) === 'realized' ? 'realized' : 'open'));
  const [charge, setCharge] = useState<ChargeForm>(NEW_CHARGE);
  const [settling, setSettling] = useState<FxPartyBalance | null>(null);
  const [settle, setSettle] = useState({ fx_amount: '', rate: '', account_id: '', note: '' });
  const [statement, setStatement] = useState<{ balance: FxPartyBalance; rows: FxStatementRow[] } | null>(null);

  const reload = useCallback(async () => {
    try {
      setData(await loadParties());
      setLoaded(true);
    } catch (e) {
      fail(errorMessage(e));
    }
  }, [fail]);

  useEffect(() => {
    void reload();
  }, [reload]);

  // The day's rate replaces the one typed, whenever the currency or the rates change.
  useEffect(() => {
    const rate = chargeRate(data.rates, charge.currency_code);
    if (rate !== null) setCharge((f) => ({ ...f, rate }));
  }, [data.rates, charge.currency_code]);

  function chooseTab(next: Tab) {
    setTab(next);
    writeDevice(TAB_KEY, next);
  }

  function submitCharge(event: FormEvent) {
    event.preventDefault();
    page.fail('');
    if (charge.party_id === '' || charge.fx_amount === '' || charge.rate === '') {
      fail(CHARGE_REQUIRED);
      return;
    }
    const form = charge;
    const body = { side: form.side, currency_code: form.currency_code.toUpperCase(), fx_amount: form.fx_amount, rate: form.rate, note: form.note === '' ? null : form.note };
    void page.write(() => postFxCharge(form.party_type, form.party_id, body), chargeMessage(form.side, form.fx_amount, body.currency_code), reload).then((done) => {
      if (done) setCharge((f) => ({ ...f, fx_amount: '', note: '' }));
    });
  }

  function openSettlement(balance: FxPartyBalance) {
    setSettle({ ...settlementPrefill(balance), account_id: '', note: '' });
    setSettling(balance);
  }

  function submitSettlement(event: FormEvent) {
    event.preventDefault();
    if (!settling) return;
    const b = settling;
    const body = {
      side: b.side,
      currency_code: b.currency_code,
      fx_amount: settle.fx_amount,
      rate: settle.rate,
      account_id: settle.account_id === '' ? null : settle.account_id,
      note: settle.note === '' ? null : settle.note,
    };
    void page.write(() => postFxSettlement(b.party_type, b.party_id, body), (reply) => settleMessage(b.side, reply.gain_loss_gnf), reload).then((done) => {
      if (done) setSettling(null);
    });
  }

  function openStatement(balance: FxPartyBalance) {
    fetchFxStatement(balance.party_type, balance.party_id, balance.currency_code).then(
      (rows) => setStatement({ balance, rows }),
      (e: unknown) => fail(errorMessage(e)),
    );
  }

  const partyOptions =
    charge.party_type === 'customer'
      ? data.customers.map((c) => ({ value: c.id, label: c.full_name || '—' }))
      : data.parties.map((p) => ({ value: p.id, label: p.name || '—' }));
  const chargeValue = estimate(charge.fx_amount, charge.rate);
  const preview = settling ? settlementPreview(settling.side, settle.fx_amount, settle.rate, settling.fx_balance, settling.book_gnf) : null;
  const settleAccounts = settling ? data.accounts.filter((a) => a.is_active && (a.currency_code === settling.currency_code || a.currency_code === 'GNF')) : [];
  const currencies = data.exposure?.currencies ?? [];

  return (
    <>
      <PageTitle title="Tiers en devise" pageTitle="Bureau de change" />
      {page.notices}
      <div className="row" data-testid="fx-exposure">
        {currencies.map((c) => (
          <div className="col-xl-4 col-md-6" key={c.currency_code}>
            <div className="card">
              <div className="card-header d-flex align-items-center">
                <h5 className="card-title mb-0 flex-grow-1">{c.currency_code}</h5>
                <span className="text-muted small">Taux du jour : {frNumber(c.market_rate)}</span>
              </div>
              <div className="card-body p-2">
                <table className="table table-sm mb-0">
                  <tbody>
                    <tr>
                      <th scope="row">En coffre</th>
                      <td className="text-end">{formatMoney(c.vault_fx, c.currency_code)}</td>
                    </tr>
                    <tr>
                      <th scope="row">Créances (on nous doit)</th>
                      <td className="text-end">{formatMoney(c.receivable_fx, c.currency_code)}</td>
                    </tr>
                    <tr>
                      <th scope="row">Dettes (nous devons)</th>
                      <td className="text-end">{'− ' + formatMoney(c.payable_fx, c.currency_code)}</td>
                    </tr>
                    <tr className="fw-semibold">
                      <th scope="row">Position nette</th>
                      <td className="text-end">{formatMoney(c.net_fx, c.currency_code)}</td>
                    </tr>
                    <tr>
                      <th scope="row">Écart latent</th>
                      <td className="text-end">
                        <Signed value={c.unrealized_gnf} />
                      </td>
                    </tr>
                  </tbody>
                </table>
              </div>
            </div>
          </div>
        ))}
        {data.exposure && currencies.length === 0 && (
          <div className="col-12">
            <div className="alert alert-light">Aucune devise suivie pour le moment.</div>
          </div>
        )}
      </div>

      <Card title="Nouvelle dette ou créance en devise">
        <form onSubmit={submitCharge}>
          <div className="row g-2 align-items-end">
            <div className="col-md-2">
              <Field label="Type" htmlFor="fc-type">
                <select
                  id="fc-type"
                  className="form-select"
                  value={charge.party_type}
                  onChange={(e) => {
                    const party_type = e.target.value as ChargeForm['party_type'];
                    setCharge((f) => ({ ...f, party_type, party_id: '', side: party_type === 'customer' ? 'receivable' : f.side }));
                  }}
                >
                  <option value="customer">Client</option>
                  <option value="third_party">Tiers (cambiste…)</option>
                </select>
              </Field>
            </div>
            <div className="col-md-3">
              <Field label="Tiers" htmlFor="fc-party">
                <SearchSelect id="fc-party" placeholder="Rechercher…" value={charge.party_id} options={partyOptions} onChange={(party_id) => setCharge({ ...charge, party_id })} />
              </Field>
            </div>
            <div className="col-md-2">
              <Field label="Nature" htmlFor="fc-side">
                <select id="fc-side" className="form-select" value={charge.side} onChange={(e) => setCharge({ ...charge, side: e.target.value as FxSide })}>
                  <option value="receivable">Créance</option>
                  <option value="payable">Dette</option>
                </select>
              </Field>
            </div>
            <div className="col-md-1">
              <Field label="Devise" htmlFor="fc-currency">
                <TextInput id="fc-currency" maxLength={3} value={charge.currency_code} onChange={(v) => setCharge({ ...charge, currency_code: v.toUpperCase() })} />
              </Field>
            </div>
            <div className="col-md-2">
              <Field label="Montant" htmlFor="fc-amount">
                <AmountInput id="fc-amount" value={charge.fx_amount} onChange={(fx_amount) => setCharge({ ...charge, fx_amount })} />
              </Field>
            </div>
            <div className="col-md-2">
              <Field label="Taux (GNF)" htmlFor="fc-rate">
                <AmountInput id="fc-rate" value={charge.rate} onChange={(rate) => setCharge({ ...charge, rate })} />
              </Field>
            </div>
          </div>
          <div className="d-flex flex-wrap align-items-center gap-3">
            <TextInput
              aria-label="Libellé (facultatif)"
              placeholder="Libellé (facultatif)"
              style={{ maxWidth: 360 }}
              value={charge.note}
              onChange={(note) => setCharge({ ...charge, note })}
            />
            <span className="text-muted small" data-testid="charge-value">
              Valeur : {chargeValue !== null ? formatGnf(moneyText(chargeValue)) : '—'} · Un fournisseur se traite depuis sa fiche (facture et règlement en devise).
            </span>
            <button type="submit" className="btn btn-primary ms-auto" disabled={page.busy}>
              Enregistrer
            </button>
          </div>
        </form>
      </Card>

      <ul className="nav nav-tabs nav-tabs-custom mb-3" role="tablist">
        {(
          [
            ['open', 'Comptes ouverts (' + data.balances.length + ')'],
            ['realized', 'Écarts de change réalisés'],
          ] as const
        ).map(([key, label]) => (
          <li className="nav-item" key={key} role="presentation">
            <button type="button" role="tab" aria-selected={tab === key} className={'nav-link' + (tab === key ? ' active' : '')} onClick={() => chooseTab(key)}>
              {label}
            </button>
          </li>
        ))}
      </ul>

      {tab === 'open' ? (
        <DataTable
          rows={data.balances}
          rowKey={(b) => b.party_type + ':' + b.party_id + ':' + b.side + ':' + b.currency_code}
          storageKey="fx-parties-open"
          loading={!loaded}
          searchAccessor={(b) => b.party_name + ' ' + b.currency_code}
          emptyText="Aucune dette ni créance en devise."
          columns={[
            {
              key: 'party',
              header: 'Tiers',
              sortable: true,
              value: (b) => b.party_name,
              render: (b) => (
                <>
                  {b.party_name}
                  {typeBadge(b.party_type)}
                </>
              ),
            },
            {
              key: 'side',
              header: 'Nature',
              render: (b) => <span className={b.side === 'payable' ? 'badge bg-warning-subtle text-warning' : 'badge bg-info-subtle text-info'}>{sideLabel(b.side)}</span>,
            },
            {
              key: 'balance',
              header: 'Solde en devise',
              headerClassName: 'text-end',
              className: 'text-end fw-bold',
              sortable: true,
              value: (b) => Number(b.fx_balance),
              render: (b) => formatMoney(b.fx_balance, b.currency_code),
            },
            { key: 'avg', header: "Taux d'origine", headerClassName: 'text-end', className: 'text-end', render: (b) => frNumber(b.avg_rate) },
            { key: 'market', header: 'Taux du jour', headerClassName: 'text-end', className: 'text-end', render: (b) => frNumber(b.market_rate) },
            { key: 'book', header: 'Valeur comptable', headerClassName: 'text-end', className: 'text-end', render: (b) => formatGnf(b.book_gnf) },
            { key: 'latent', header: 'Écart latent', headerClassName: 'text-end', className: 'text-end', render: (b) => <Signed value={b.unrealized_gnf} /> },
            {
              key: 'actions',
              header: <span className="visually-hidden">Actions</span>,
              headerClassName: 'text-end',
              className: 'text-end',
              render: (b) => (
                <RowActions>
                  <RowActionItem icon="ri-file-list-3-line" label="Relevé" onClick={() => openStatement(b)} />
                  {b.party_type === 'supplier' ? (
                    <RowActionItem icon="ri-eye-line" tone="primary" label="Voir la fiche" to={'/suppliers/' + b.party_id} />
                  ) : b.side === 'payable' ? (
                    <RowActionItem icon="ri-cash-line" tone="primary" label="Régler" onClick={() => openSettlement(b)} />
                  ) : (
                    <RowActionItem icon="ri-hand-coin-line" tone="primary" label="Encaisser" onClick={() => openSettlement(b)} />
                  )}
                </RowActions>
              ),
            },
          ]}
        />
      ) : (
        <>
          <Card>
            <div className="d-flex flex-wrap align-items-center gap-4" data-testid="realized-total">
              <div>
                <div className="text-muted">Total réalisé</div>
                <Signed value={data.realized ? data.realized.total_gnf : '0'} large />
              </div>
              {(data.realized?.by_currency ?? []).map((c) => (
                <div key={c.currency_code}>
                  <div className="text-muted small">{c.currency_code}</div>
                  <Signed value={c.gain_loss_gnf} />
                </div>
              ))}
            </div>
          </Card>
          <DataTable
            rows={data.realized?.rows ?? []}
            rowKey={(r) => r.id}
            storageKey="fx-parties-realized"
            loading={!loaded}
            emptyText="Aucun règlement en devise pour le moment."
            columns={[
              { key: 'date', header: 'Date', sortable: true, value: (r) => r.entry_date, render: (r) => r.entry_date },
              {
                key: 'party',
                header: 'Tiers',
                render: (r) => (
                  <>
                    {r.party_name}
                    {typeBadge(r.party_type)}
                  </>
                ),
              },
              { key: 'amount', header: 'Montant', render: (r) => formatMoney(r.fx_amount, r.currency_code) },
              { key: 'rate', header: 'Taux', render: (r) => frNumber(r.rate) },
              { key: 'book', header: 'Valeur comptable', render: (r) => formatGnf(r.book_gnf) },
              { key: 'value', header: 'Valeur réelle', render: (r) => formatGnf(r.gnf_value) },
              { key: 'gain', header: 'Gain / perte', render: (r) => <Signed value={r.gain_loss_gnf} /> },
            ]}
          />
        </>
      )}

      <Modal
        open={settling !== null}
        onClose={() => setSettling(null)}
        title={settling ? (settling.side === 'payable' ? 'Régler' : 'Encaisser') + ' — ' + settling.party_name + ' (' + settling.currency_code + ')' : ''}
        footer={
          <>
            <button type="button" className="btn btn-light" onClick={() => setSettling(null)}>
              Annuler
            </button>
            <button type="submit" form="fx-settle" className="btn btn-primary" disabled={page.busy}>
              Valider
            </button>
          </>
        }
      >
        {settling && (
          <form id="fx-settle" className="modal-body" onSubmit={submitSettlement}>
            <p className="text-muted">
              Solde : <strong>{formatMoney(settling.fx_balance, settling.currency_code)}</strong> · valeur comptable {formatGnf(settling.book_gnf)}
            </p>
            <div className="row">
              <Field label={'Montant (' + settling.currency_code + ')'} htmlFor="fs-amount" col={6}>
                <AmountInput id="fs-amount" value={settle.fx_amount} onChange={(fx_amount) => setSettle({ ...settle, fx_amount })} />
              </Field>
              <Field label="Taux du règlement (GNF)" htmlFor="fs-rate" col={6}>
                <AmountInput id="fs-rate" value={settle.rate} onChange={(rate) => setSettle({ ...settle, rate })} />
              </Field>
            </div>
            <Field
              label={settling.side === 'payable' ? 'Payé depuis' : 'Encaissé sur'}
              htmlFor="fs-account"
              hint={'Un compte en ' + settling.currency_code + ' (la devise bouge) ou en GNF (contre-valeur au taux saisi). Sans compte : seul le solde du tiers change.'}
            >
              <select id="fs-account" className="form-select" value={settle.account_id} onChange={(e) => setSettle({ ...settle, account_id: e.target.value })}>
                <option value="">— aucun compte —</option>
                {settleAccounts.map((a) => (
                  <option key={a.id} value={a.id}>
                    {a.name + ' (' + formatMoney(a.current_balance, a.currency_code) + ')'}
                  </option>
                ))}
              </select>
            </Field>
            <Field label="Libellé (facultatif)" htmlFor="fs-note">
              <TextInput id="fs-note" value={settle.note} onChange={(note) => setSettle({ ...settle, note })} />
            </Field>
            {preview && (
              <div className="border rounded p-2" data-testid="settle-preview">
                Valeur du règlement : <strong>{formatGnf(moneyText(preview.value))}</strong> · valeur comptable libérée : {formatGnf(moneyText(preview.released))}
                <br />
                Écart de change :{' '}
                <strong>
                  <Signed value={preview.difference} />
                </strong>
              </div>
            )}
          </form>
        )}
      </Modal>

      <Modal
        open={statement !== null}
        size="lg"
        onClose={() => setStatement(null)}
        title={statement ? 'Relevé — ' + statement.balance.party_name + ' (' + statement.balance.currency_code + ')' : ''}
        footer={
          <button type="button" className="btn btn-light" onClick={() => setStatement(null)}>
            Fermer
          </button>
        }
      >
        {statement && (
          <div className="modal-body">
            <div className="table-responsive">
              <table className="table table-sm align-middle mb-0" data-testid="fx-statement">
                <thead className="table-light">
                  <tr>
                    <th scope="col">Date</th>
                    <th scope="col">Opération</th>
                    <th scope="col">Montant</th>
                    <th scope="col">Taux</th>
                    <th scope="col">Valeur GNF</th>
                    <th scope="col">Gain / perte</th>
                    <th scope="col">Solde</th>
                  </tr>
                </thead>
                <tbody>
                  {statement.rows.map((r) => (
                    <tr key={r.id}>
                      <td>{r.entry_date}</td>
                      <td>
                        {statementLabel(r.kind, r.side)}
                        {r.note && <div className="small text-muted">{r.note}</div>}
                      </td>
                      <td>{formatMoney(r.fx_amount, r.currency_code)}</td>
                      <td>{frNumber(r.rate)}</td>
                      <td>{formatGnf(r.gnf_value)}</td>
                      <td>{r.kind === 'charge' ? '—' : <Signed value={r.gain_loss_gnf} />}</td>
                      <td>{r.balance_fx ? formatMoney(r.balance_fx, r.currency_code) : '—'}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
          </div>
        )}
      </Modal>
    </>
  );
}
