// The currency desk: purchases and sales of currency between a GNF account and a vault, the position
// per currency and the margin since the first deal, a foreign supplier paid by a third party, and the
// deals made.
import { useCallback, useEffect, useMemo, useState, type FormEvent } from 'react';
import { errorMessage } from '../core/api';
import { AmountInput, Card, DataTable, Field, PageTitle, SearchSelect, TextInput } from '../core/components';
import { formatGnf, formatMoney } from '../core/format';
import { moneyText } from '../core/money';
import {
  fetchAccounts,
  fetchCurrencyRates,
  fetchFxDeals,
  fetchFxMargin,
  fetchFxPositions,
  fetchSuppliers,
  fetchThirdParties,
  postFxDeal,
  postFxSupplierPayment,
} from './api';
import { frNumber } from './format';
import {
  dealRate,
  estimate,
  FALLBACK_DEAL_CURRENCIES,
  gnfAccounts,
  plainRate,
  rateRow,
  reimbursedText,
  supplierPaymentMessage,
  vaultCurrencies,
  vaultFor,
  vaults,
} from './fx';
import { labelOf, THIRD_PARTY_KIND_LABELS } from './labels';
import type { CurrencyRate, FxDeal, FxDirection, FxMargin, FxPosition, NamedSupplier, ThirdParty, TreasuryAccount } from './records';
import { usePage } from './usePage';

interface DeskData {
  accounts: TreasuryAccount[];
  changers: ThirdParty[];
  parties: ThirdParty[];
  deals: FxDeal[];
  positions: FxPosition[];
  margin: FxMargin | null;
  rates: CurrencyRate[];
  suppliers: NamedSupplier[];
}

const EMPTY: DeskData = { accounts: [], changers: [], parties: [], deals: [], positions: [], margin: null, rates: [], suppliers: [] };

interface DealForm {
  direction: FxDirection;
  currency_code: string;
  fx_amount: string;
  rate: string;
  gnf_account_id: string;
  fx_account_id: string;
  third_party_id: string;
  note: string;
}

const NEW_DEAL: DealForm = { direction: 'buy', currency_code: 'USD', fx_amount: '', rate: '', gnf_account_id: '', fx_account_id: '', third_party_id: '', note: '' };

interface PaymentForm {
  supplier_id: string;
  third_party_id: string;
  currency_code: string;
  fx_amount: string;
  rate: string;
  reimburse_account_id: string;
  reimburse_amount: string;
}

const NEW_PAYMENT: PaymentForm = { supplier_id: '', third_party_id: '', currency_code: 'USD', fx_amount: '', rate: '', reimburse_account_id: '', reimburse_amount: '' };

export const DEAL_REQUIRED = 'Montant, taux, compte GNF et coffre devises sont requis.';
export const PAYMENT_REQUIRED = 'Fournisseur, tiers, montant et taux sont requis.';

async function loadDesk(): Promise<DeskData> {
  const [accounts, changers, parties, deals, positions, margin, rates, suppliers] = await Promise.all([
    fetchAccounts(),
    fetchThirdParties('money_changer'),
    fetchThirdParties(),
    fetchFxDeals(),
    fetchFxPositions(),
    fetchFxMargin(),
    fetchCurrencyRates(),
    fetchSuppliers(),
  ]);
  return { accounts, changers, parties, deals, positions, margin, rates, suppliers };
}

export function FxDeskPage() {
  const page = usePage();
  const { fail } = page;
  const [data, setData] = useState<DeskData>(EMPTY);
  const [loaded, setLoaded] = useState(false);
  const [deal, setDeal] = useState<DealForm>(NEW_DEAL);
  const [payment, setPayment] = useState<PaymentForm>(NEW_PAYMENT);

  // None of the lists is replaced when one of them fails.
  const reload = useCallback(async () => {
    try {
      setData(await loadDesk());
      setLoaded(true);
    } catch (e) {
      fail(errorMessage(e));
    }
  }, [fail]);

  useEffect(() => {
    void reload();
  }, [reload]);

  const vaultList = useMemo(() => vaults(data.accounts), [data.accounts]);
  const currencies = useMemo(() => vaultCurrencies(data.accounts), [data.accounts]);
  // The currency follows the vaults; the vault follows the currency. A reload that brings the same
  // vaults changes nothing.
  useEffect(() => {
    setDeal((f) => {
      const currency = currencies.length > 0 && !currencies.includes(f.currency_code) ? currencies[0] : f.currency_code;
      const keeps = vaultList.some((a) => a.id === f.fx_account_id && a.currency_code === currency);
      const vault = keeps ? f.fx_account_id : vaultFor(vaultList, currency);
      return currency === f.currency_code && vault === f.fx_account_id ? f : { ...f, currency_code: currency, fx_account_id: vault };
    });
  }, [currencies, vaultList]);

  // The day's rate replaces the one typed, whenever the currency, the direction or the rates change.
  useEffect(() => {
    const rate = dealRate(data.rates, deal.currency_code, deal.direction);
    if (rate !== null) setDeal((f) => ({ ...f, rate }));
  }, [data.rates, deal.currency_code, deal.direction]);

  useEffect(() => {
    const rate = plainRate(rateRow(data.rates, payment.currency_code)?.sell_rate);
    if (rate !== null) setPayment((f) => ({ ...f, rate }));
  }, [data.rates, payment.currency_code]);

  // With an account chosen, the reimbursed amount is the payment's whole value.
  useEffect(() => {
    if (payment.reimburse_account_id === '') return;
    const value = reimbursedText(payment.fx_amount, payment.rate);
    if (value !== null) setPayment((f) => ({ ...f, reimburse_amount: value }));
  }, [payment.reimburse_account_id, payment.fx_amount, payment.rate]);

  function chooseVault(id: string) {
    const vault = vaultList.find((a) => a.id === id);
    setDeal((f) => ({ ...f, fx_account_id: id, currency_code: vault ? vault.currency_code : f.currency_code }));
  }

  function chooseCurrency(currency: string) {
    setDeal((f) => {
      const keeps = vaultList.some((a) => a.id === f.fx_account_id && a.currency_code === currency);
      return { ...f, currency_code: currency, fx_account_id: keeps ? f.fx_account_id : vaultFor(vaultList, currency) };
    });
  }

  function submitDeal(event: FormEvent) {
    event.preventDefault();
    page.fail('');
    if (deal.fx_amount === '' || deal.rate === '' || deal.gnf_account_id === '' || deal.fx_account_id === '') {
      fail(DEAL_REQUIRED);
      return;
    }
    const body = {
      direction: deal.direction,
      currency_code: deal.currency_code,
      fx_amount: deal.fx_amount,
      rate: deal.rate,
      gnf_account_id: deal.gnf_account_id,
      fx_account_id: deal.fx_account_id,
      third_party_id: deal.third_party_id === '' ? null : deal.third_party_id,
      note: deal.note === '' ? null : deal.note,
    };
    void page.write(() => postFxDeal(body), 'Opération de change enregistrée.', reload).then((done) => {
      if (done) setDeal((f) => ({ ...f, fx_amount: '', rate: '', note: '' }));
    });
  }

  function submitPayment(event: FormEvent) {
    event.preventDefault();
    page.fail('');
    if (payment.supplier_id === '' || payment.third_party_id === '' || payment.fx_amount === '' || payment.rate === '') {
      fail(PAYMENT_REQUIRED);
      return;
    }
    const body = {
      supplier_id: payment.supplier_id,
      third_party_id: payment.third_party_id,
      currency_code: payment.currency_code,
      fx_amount: payment.fx_amount,
      rate: payment.rate,
      reimburse_account_id: payment.reimburse_account_id === '' ? null : payment.reimburse_account_id,
      reimburse_amount: payment.reimburse_amount === '' ? null : payment.reimburse_amount,
    };
    void page.write(() => postFxSupplierPayment(body), supplierPaymentMessage, reload).then((done) => {
      if (done) setPayment((f) => ({ ...f, fx_amount: '', reimburse_amount: '' }));
    });
  }

  const gnfList = gnfAccounts(data.accounts);
  const gnfOptions = gnfList.map((a) => ({ value: a.id, label: a.name, hint: formatGnf(a.current_balance) }));
  const row = rateRow(data.rates, deal.currency_code);
  const dealEstimate = estimate(deal.fx_amount, deal.rate);
  const paymentValue = estimate(payment.fx_amount, payment.rate);
  const dealCurrencies = currencies.length > 0 ? currencies : [...FALLBACK_DEAL_CURRENCIES];
  const paymentCurrencies = data.rates.length > 0 ? data.rates.map((r) => r.currency_code) : [...FALLBACK_DEAL_CURRENCIES];
  const changerName = (id: string | null) => (id === null ? '—' : (data.changers.find((c) => c.id === id)?.name ?? 'cambiste'));

  return (
    <>
      <PageTitle title="Bureau de change" pageTitle="Finances" />
      {page.notices}
      {loaded && vaultList.length === 0 && (
        <div className="alert alert-warning" data-testid="no-vault">
          Aucun coffre devises. Créez-en un dans Trésorerie › Comptes.
        </div>
      )}
      <div className="row">
        <div className="col-lg-7">
          <Card title="Nouvelle opération de change">
            <form onSubmit={submitDeal}>
              <div className="row">
                <Field label="Sens" htmlFor="fd-direction" col={6}>
                  <select id="fd-direction" className="form-select" value={deal.direction} onChange={(e) => setDeal({ ...deal, direction: e.target.value as FxDirection })}>
                    <option value="buy">Achat de devises (sortie GNF)</option>
                    <option value="sell">Vente de devises (entrée GNF)</option>
                  </select>
                </Field>
                <Field label="Devise" htmlFor="fd-currency" col={6}>
                  <select id="fd-currency" className="form-select" value={deal.currency_code} onChange={(e) => chooseCurrency(e.target.value)}>
                    {dealCurrencies.map((c) => (
                      <option key={c} value={c}>
                        {c}
                      </option>
                    ))}
                  </select>
                </Field>
                <Field label="Montant en devise" htmlFor="fd-amount" col={6}>
                  <AmountInput id="fd-amount" value={deal.fx_amount} onChange={(fx_amount) => setDeal({ ...deal, fx_amount })} />
                </Field>
                <Field
                  label="Taux (GNF pour 1)"
                  htmlFor="fd-rate"
                  col={6}
                  hint={
                    row ? (
                      <span data-testid="day-rate">
                        Taux du jour — achat {frNumber(row.buy_rate)} / vente {frNumber(row.sell_rate)}
                      </span>
                    ) : undefined
                  }
                >
                  <input id="fd-rate" type="number" min={0} step="any" className="form-control" value={deal.rate} onChange={(e) => setDeal({ ...deal, rate: e.target.value })} />
                </Field>
                <Field label="Compte GNF" htmlFor="fd-gnf" col={6}>
                  <SearchSelect id="fd-gnf" placeholder="Caisse / banque…" value={deal.gnf_account_id} options={gnfOptions} onChange={(gnf_account_id) => setDeal({ ...deal, gnf_account_id })} />
                </Field>
                <Field label="Coffre devises" htmlFor="fd-vault" col={6}>
                  <SearchSelect
                    id="fd-vault"
                    placeholder="Coffre…"
                    value={deal.fx_account_id}
                    options={vaultList.map((a) => ({ value: a.id, label: a.name + ' (' + a.currency_code + ')', hint: formatMoney(a.current_balance, a.currency_code) }))}
                    onChange={chooseVault}
                  />
                </Field>
                <Field label="Cambiste (facultatif)" htmlFor="fd-changer" col={6}>
                  <SearchSelect
                    id="fd-changer"
                    placeholder="— aucun —"
                    clearable
                    value={deal.third_party_id}
                    options={data.changers.map((c) => ({ value: c.id, label: c.name }))}
                    onChange={(third_party_id) => setDeal({ ...deal, third_party_id })}
                  />
                </Field>
                <Field label="Note" htmlFor="fd-note" col={6}>
                  <TextInput id="fd-note" value={deal.note} onChange={(note) => setDeal({ ...deal, note })} />
                </Field>
              </div>
              {dealEstimate !== null && (
                <p className="text-muted" data-testid="deal-estimate">
                  Contre-valeur estimée : <strong>{formatGnf(moneyText(dealEstimate))}</strong>
                </p>
              )}
              <button type="submit" className="btn btn-primary w-100" disabled={page.busy}>
                Enregistrer l'opération
              </button>
            </form>
          </Card>
        </div>
        <div className="col-lg-5">
          <Card title="Position par devise">
            <div className="table-responsive">
              <table className="table table-sm align-middle mb-0" data-testid="positions">
                <thead className="table-light">
                  <tr>
                    <th scope="col">Devise</th>
                    <th scope="col">Position</th>
                    <th scope="col">Taux d'achat moyen</th>
                    <th scope="col">Valeur (au taux moyen)</th>
                  </tr>
                </thead>
                <tbody>
                  {data.positions.length === 0 ? (
                    <tr>
                      <td colSpan={4} className="text-center text-muted">
                        Aucune position.
                      </td>
                    </tr>
                  ) : (
                    data.positions.map((p) => (
                      <tr key={p.currency_code}>
                        <td className="fw-bold">{p.currency_code}</td>
                        <td>{formatMoney(p.position, p.currency_code)}</td>
                        <td>{frNumber(p.avg_buy_rate)}</td>
                        <td>{formatGnf(p.gnf_value_at_avg)}</td>
                      </tr>
                    ))
                  )}
                </tbody>
              </table>
            </div>
          </Card>
          {data.margin && (
            <Card title="Marge de change (depuis l'origine)">
              <div className="row text-center" data-testid="margin">
                <div className="col-4">
                  <div className="text-muted small">Taux d'achat moyen</div>
                  <div className="fw-semibold">{frNumber(data.margin.avg_buy_rate)}</div>
                </div>
                <div className="col-4">
                  <div className="text-muted small">Taux de vente moyen</div>
                  <div className="fw-semibold">{frNumber(data.margin.avg_sell_rate)}</div>
                </div>
                <div className="col-4">
                  <div className="text-muted small">Écart (spread)</div>
                  <div className="fw-semibold">{frNumber(data.margin.spread)}</div>
                </div>
              </div>
              <div className="text-center mt-3">
                <div className="text-muted small">Marge réalisée sur les ventes</div>
                <div className="fs-3 text-success" data-testid="realized-margin">
                  {formatGnf(data.margin.realized_margin)}
                </div>
              </div>
            </Card>
          )}
        </div>
      </div>

      <Card title="Payer un fournisseur étranger via un tiers">
        <p className="text-muted">Le tiers règle le fournisseur en devise ; vous lui devez la contre-valeur en GNF au taux saisi.</p>
        <form onSubmit={submitPayment}>
          <div className="row">
            <Field label="Fournisseur" htmlFor="sp-supplier" col={4}>
              <SearchSelect
                id="sp-supplier"
                placeholder="Rechercher un fournisseur…"
                value={payment.supplier_id}
                options={data.suppliers.map((s) => {
                  const owed = Number(s.balance) > 0;
                  return { value: s.id, label: s.name, hint: owed ? 'dû ' + formatGnf(s.balance) : undefined };
                })}
                onChange={(supplier_id) => setPayment({ ...payment, supplier_id })}
              />
            </Field>
            <Field label="Tiers réglant le fournisseur" htmlFor="sp-party" col={4}>
              <SearchSelect
                id="sp-party"
                placeholder="Rechercher un tiers…"
                value={payment.third_party_id}
                options={data.parties.filter((p) => p.is_active).map((p) => ({ value: p.id, label: p.name, hint: labelOf(THIRD_PARTY_KIND_LABELS, p.kind) }))}
                onChange={(third_party_id) => setPayment({ ...payment, third_party_id })}
              />
            </Field>
            <Field label="Devise" htmlFor="sp-currency" col={4}>
              <select id="sp-currency" className="form-select" value={payment.currency_code} onChange={(e) => setPayment({ ...payment, currency_code: e.target.value })}>
                {paymentCurrencies.map((c) => (
                  <option key={c} value={c}>
                    {c}
                  </option>
                ))}
              </select>
            </Field>
            <Field label="Montant en devise" htmlFor="sp-amount" col={3}>
              <AmountInput id="sp-amount" value={payment.fx_amount} onChange={(fx_amount) => setPayment({ ...payment, fx_amount })} />
            </Field>
            <Field label="Taux appliqué" htmlFor="sp-rate" col={3}>
              <input id="sp-rate" type="number" min={0} step="any" className="form-control" value={payment.rate} onChange={(e) => setPayment({ ...payment, rate: e.target.value })} />
            </Field>
            <Field label="Rembourser maintenant (compte)" htmlFor="sp-account" col={3}>
              <SearchSelect
                id="sp-account"
                placeholder="— plus tard —"
                clearable
                value={payment.reimburse_account_id}
                options={gnfOptions}
                onChange={(reimburse_account_id) => setPayment({ ...payment, reimburse_account_id })}
              />
            </Field>
            <Field label="Montant remboursé" htmlFor="sp-reimbursed" col={3}>
              <AmountInput
                id="sp-reimbursed"
                disabled={payment.reimburse_account_id === ''}
                value={payment.reimburse_amount}
                onChange={(reimburse_amount) => setPayment({ ...payment, reimburse_amount })}
              />
            </Field>
          </div>
          <div className="d-flex flex-wrap align-items-center gap-3">
            <span className="text-muted" data-testid="payment-value">
              Contre-valeur : {paymentValue !== null ? <strong>{formatGnf(moneyText(paymentValue))}</strong> : '—'}
            </span>
            <button type="submit" className="btn btn-primary ms-auto" disabled={page.busy}>
              Enregistrer le règlement
            </button>
          </div>
        </form>
      </Card>

      <DataTable
        title={'Opérations de change (' + data.deals.length + ')'}
        rows={data.deals}
        rowKey={(d) => d.id}
        loading={!loaded}
        searchAccessor={(d) => [d.reference ?? '', d.currency_code, changerName(d.third_party_id)].join(' ')}
        emptyText="Aucune opération de change."
        columns={[
          { key: 'date', header: 'Date', render: (d) => d.deal_date },
          { key: 'reference', header: 'Pièce', render: (d) => d.reference ?? '—' },
          {
            key: 'deal',
            header: 'Opération',
            render: (d) => (
              <>
                {d.direction === 'buy' ? (
                  <span className="badge bg-info-subtle text-info me-2">Achat</span>
                ) : (
                  <span className="badge bg-success-subtle text-success me-2">Vente</span>
                )}
                {formatMoney(d.fx_amount, d.currency_code)}
              </>
            ),
          },
          { key: 'rate', header: 'Taux', headerClassName: 'text-end', className: 'text-end', render: (d) => frNumber(d.rate) },
          { key: 'gnf', header: 'Contre-valeur', headerClassName: 'text-end', className: 'text-end fw-semibold', render: (d) => formatGnf(d.gnf_amount) },
          { key: 'changer', header: 'Cambiste', render: (d) => changerName(d.third_party_id) },
        ]}
      />
    </>
  );
}
