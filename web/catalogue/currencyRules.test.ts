import { describe, expect, it } from 'vitest';
import { EMPTY_RATE, currencyChoices, rateBody, rateLabels, rateMissing, rateText } from './currencyRules';

describe('the rate form', () => {
  it('offers the currencies without the base', () => {
    expect(currencyChoices('GNF')).toHaveLength(12);
    const usd = currencyChoices('USD').map((c) => c.code);
    expect(usd).toHaveLength(11);
    expect(usd).not.toContain('USD');
  });

  it.each([
    [{ quantity: '100', currency_code: 'USD' }, 'Achat (GNF pour 100 USD)', 'Taux de référence pour 100 USD (facultatif — sinon moyenne achat/vente)'],
    [{ quantity: '', currency_code: 'EUR' }, 'Achat (GNF pour 1 EUR)', 'Taux de référence pour 1 EUR (facultatif — sinon moyenne achat/vente)'],
    [{ quantity: '1', currency_code: '' }, 'Achat (GNF pour 1)', 'Taux de référence pour 1 (facultatif — sinon moyenne achat/vente)'],
  ])('labels %j', (f, buy, reference) => {
    const labels = rateLabels({ ...EMPTY_RATE, ...f }, 'GNF');
    expect(labels.buy).toBe(buy);
    expect(labels.reference).toBe(reference);
  });

  it.each([
    [{ rate_to_base: '8700' }, false],
    [{ buy_rate: '8600', sell_rate: '8800' }, false],
    [{ buy_rate: '8600' }, true],
    [{}, true],
  ])('%j is missing a rate: %s', (f, missing) => {
    expect(rateMissing({ ...EMPTY_RATE, currency_code: 'USD', ...f })).toBe(missing);
  });

  it('sends the code in capitals, empty rates as null and a quantity of 1 when empty', () => {
    expect(rateBody({ ...EMPTY_RATE, currency_code: ' usd ', quantity: '100', buy_rate: '860000', sell_rate: '880000' })).toEqual({
      currency_code: 'USD',
      rate_to_base: null,
      buy_rate: '860000',
      sell_rate: '880000',
      base_quantity: '100',
      rate_date: null,
    });
    expect(rateBody({ ...EMPTY_RATE, currency_code: 'EUR', quantity: '', rate_to_base: '9500' }).base_quantity).toBe('1');
    expect(rateText('8600').replace(/\s/g, ' ')).toBe('8 600');
    expect(rateText(null)).toBe('—');
  });
});
