// The day's exchange rate of each foreign currency, their history, and a converter. Rates are
// base-currency amounts for one unit of the foreign currency.
import { useEffect, useRef, useState } from 'react';
import { errorMessage } from '../core/api';
import { Alert, AmountInput, Card, PageTitle, RowActionItem, RowActions, Select } from '../core/components';
import { formatMoney } from '../core/format';
import { convertAmount, deleteRate, fetchAvailableCurrencies, fetchRateHistory, fetchRates, saveRate } from './api';
import {
  EMPTY_RATE,
  MISSING_RATE_TEXT,
  currencyChoices,
  rateBody,
  rateLabels,
  rateMissing,
  rateText,
  type RateFields,
} from './currencyRules';
import type { CurrencyConversion, CurrencyRate, CurrencyRateHistoryRow } from './records';

export function CurrencyPage() {
  const [rates, setRates] = useState<CurrencyRate[]>([]);
  const [history, setHistory] = useState<CurrencyRateHistoryRow[]>([]);
  const [base, setBase] = useState('GNF');
  const [error, setError] = useState('');
  const [fields, setFields] = useState<RateFields>(EMPTY_RATE);
  const [amount, setAmount] = useState('1000');
  const [from, setFrom] = useState('GNF');
  const [to, setTo] = useState('GNF');
  const [conversion, setConversion] = useState<CurrencyConversion | null>(null);
  // A second "Enregistrer" while the first save runs would save the rate twice.
  const saving = useRef(false);

  async function load() {
    try {
      const [r, h, available] = await Promise.all([fetchRates(), fetchRateHistory(), fetchAvailableCurrencies()]);
      setRates(r);
      setHistory(h);
      setBase(available.base);
      setFrom(available.base);
      setTo(available.base);
    } catch (e) {
      setError(errorMessage(e));
    }
  }

  useEffect(() => {
    void load();
  }, []);

  async function onSave() {
    if (saving.current) return;
    setError('');
    if (rateMissing(fields)) {
      setError(MISSING_RATE_TEXT);
      return;
    }
    saving.current = true;
    try {
      await saveRate(rateBody(fields));
      setFields(EMPTY_RATE);
      await load();
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      saving.current = false;
    }
  }

  async function onDelete(rate: CurrencyRate) {
    setError('');
    try {
      await deleteRate(rate.currency_code);
      await load();
    } catch (e) {
      setError(errorMessage(e));
    }
  }

  async function onConvert() {
    setError('');
    try {
      setConversion(await convertAmount(amount, from, to));
    } catch (e) {
      setError(errorMessage(e));
    }
  }

  const set = (key: keyof RateFields, value: string) => setFields((f) => ({ ...f, [key]: value }));
  const labels = rateLabels(fields, base);
  const codes = [base, ...rates.map((r) => r.currency_code).filter((c) => c !== base)];
  const codeOptions = codes.map((c) => ({ value: c, label: c }));
  const number = (id: string, label: string, key: keyof RateFields, placeholder: string, extra: { min?: string; step: string }) => (
    <div className="col-md-6">
      <label className="form-label" htmlFor={id}>
        {label}
      </label>
      <input
        id={id}
        type="number"
        className="form-control"
        placeholder={placeholder}
        min={extra.min}
        step={extra.step}
        value={fields[key]}
        onChange={(e) => set(key, e.target.value)}
      />
    </div>
  );

  return (
    <>
      <PageTitle title="Devises" />
      {error && (
        <Alert tone="danger" onClose={() => setError('')}>
          {error}
        </Alert>
      )}
      <div className="row">
        <div className="col-lg-7">
          <Card title={`Taux de change du jour (base ${base})`} className="mb-3">
            <form
              className="row g-2 mb-3"
              onSubmit={(e) => {
                e.preventDefault();
                void onSave();
              }}
            >
              <div className="col-md-6">
                <label className="form-label" htmlFor="rate-currency">
                  Devise
                </label>
                <select
                  id="rate-currency"
                  className="form-select"
                  required
                  value={fields.currency_code}
                  onChange={(e) => set('currency_code', e.target.value)}
                >
                  <option value="" disabled>
                    Choisir…
                  </option>
                  {currencyChoices(base).map((c) => (
                    <option key={c.code} value={c.code}>
                      {c.label}
                    </option>
                  ))}
                </select>
              </div>
              {number('rate-quantity', "Pour combien d'unités ?", 'quantity', '1', { min: '0.000001', step: 'any' })}
              {number('rate-buy', labels.buy, 'buy_rate', '8600', { step: '0.000001' })}
              {number('rate-sell', labels.sell, 'sell_rate', '8800', { step: '0.000001' })}
              <div className="col-md-6">
                <label className="form-label" htmlFor="rate-date">
                  Date
                </label>
                <input id="rate-date" type="date" className="form-control" value={fields.rate_date} onChange={(e) => set('rate_date', e.target.value)} />
              </div>
              {number('rate-reference', labels.reference, 'rate_to_base', '8700', { step: '0.000001' })}
              <div className="col-12">
                <button type="submit" className="btn btn-primary">
                  Enregistrer
                </button>
              </div>
            </form>
            {rates.length === 0 ? (
              <p className="text-muted mb-0">Aucun taux configuré.</p>
            ) : (
              <div className="table-responsive">
                <table className="table table-sm align-middle">
                  <thead className="table-light">
                    <tr>
                      <th scope="col">Devise</th>
                      <th scope="col" className="text-end">
                        Achat (pour 1)
                      </th>
                      <th scope="col" className="text-end">
                        Vente (pour 1)
                      </th>
                      <th scope="col" className="text-end">
                        Référence (pour 1)
                      </th>
                      <th scope="col">Le</th>
                      <th scope="col">
                        <span className="visually-hidden">Actions</span>
                      </th>
                    </tr>
                  </thead>
                  <tbody>
                    {rates.map((r) => (
                      <tr key={r.id} data-testid="rate-row">
                        <td className="fw-semibold">{r.currency_code}</td>
                        <td className="text-end">{rateText(r.buy_rate)}</td>
                        <td className="text-end">{rateText(r.sell_rate)}</td>
                        <td className="text-end">{rateText(r.rate_to_base)}</td>
                        <td>{r.rate_date || '—'}</td>
                        <td className="text-end">
                          <RowActions>
                            <RowActionItem icon="ri-delete-bin-line" label="Supprimer ce taux" tone="danger" onClick={() => void onDelete(r)} />
                          </RowActions>
                        </td>
                      </tr>
                    ))}
                  </tbody>
                </table>
              </div>
            )}
            {history.length > 0 && (
              <details data-testid="rate-history">
                <summary>Historique des taux ({history.length})</summary>
                <table className="table table-sm mt-2 mb-0">
                  <thead className="table-light">
                    <tr>
                      <th scope="col">Date</th>
                      <th scope="col">Devise</th>
                      <th scope="col" className="text-end">
                        Achat (pour 1)
                      </th>
                      <th scope="col" className="text-end">
                        Vente (pour 1)
                      </th>
                      <th scope="col" className="text-end">
                        Réf. (pour 1)
                      </th>
                    </tr>
                  </thead>
                  <tbody>
                    {history.map((h, i) => (
                      <tr key={i}>
                        <td>{h.rate_date || '—'}</td>
                        <td>{h.currency_code}</td>
                        <td className="text-end">{rateText(h.buy_rate)}</td>
                        <td className="text-end">{rateText(h.sell_rate)}</td>
                        <td className="text-end">{rateText(h.mid_rate)}</td>
                      </tr>
                    ))}
                  </tbody>
                </table>
              </details>
            )}
          </Card>
        </div>
        <div className="col-lg-5">
          <Card title="Convertisseur">
            <form
              onSubmit={(e) => {
                e.preventDefault();
                void onConvert();
              }}
            >
              <div className="mb-2">
                <label className="form-label" htmlFor="convert-amount">
                  Montant
                </label>
                <AmountInput id="convert-amount" required value={amount} onChange={setAmount} />
              </div>
              <div className="row g-2 mb-2">
                <div className="col-6">
                  <label className="form-label" htmlFor="convert-from">
                    De
                  </label>
                  <Select id="convert-from" value={from} options={codeOptions} onChange={setFrom} />
                </div>
                <div className="col-6">
                  <label className="form-label" htmlFor="convert-to">
                    Vers
                  </label>
                  <Select id="convert-to" value={to} options={codeOptions} onChange={setTo} />
                </div>
              </div>
              <button type="submit" className="btn btn-primary">
                Convertir
              </button>
            </form>
            {conversion && (
              <div className="alert alert-success mt-3 mb-0" data-testid="conversion">
                {formatMoney(conversion.amount, conversion.from_currency)} = <strong>{formatMoney(conversion.result, conversion.to_currency)}</strong>
              </div>
            )}
          </Card>
        </div>
      </div>
    </>
  );
}
