// The exchange-rate page's rules without the page: the currencies offered, the labels of the rate
// fields, the missing-rate check and the body of a saved rate.
import type { NewRateBody } from './records';

export const CURRENCY_CHOICES: readonly { code: string; label: string }[] = [
  { code: 'USD', label: 'USD — Dollar américain' },
  { code: 'EUR', label: 'EUR — Euro' },
  { code: 'CNY', label: 'CNY — Yuan chinois' },
  { code: 'AED', label: 'AED — Dirham des Émirats arabes unis' },
  { code: 'GBP', label: 'GBP — Livre sterling' },
  { code: 'MAD', label: 'MAD — Dirham marocain' },
  { code: 'TRY', label: 'TRY — Livre turque' },
  { code: 'XOF', label: 'XOF — Franc CFA (UEMOA : Sénégal, Mali, Côte d’Ivoire…)' },
  { code: 'NGN', label: 'NGN — Naira nigérian' },
  { code: 'GMD', label: 'GMD — Dalasi gambien' },
  { code: 'SLE', label: 'SLE — Leone sierra-léonais' },
  { code: 'LRD', label: 'LRD — Dollar libérien' },
];

export function currencyChoices(base: string) {
  return CURRENCY_CHOICES.filter((c) => c.code !== base);
}

export interface RateFields {
  currency_code: string;
  quantity: string;
  buy_rate: string;
  sell_rate: string;
  rate_date: string;
  rate_to_base: string;
}

export const EMPTY_RATE: RateFields = { currency_code: '', quantity: '1', buy_rate: '', sell_rate: '', rate_date: '', rate_to_base: '' };

// "pour 100 USD"; "pour 1" until a currency is chosen.
export function perText(f: Pick<RateFields, 'quantity' | 'currency_code'>): string {
  return 'pour ' + (f.quantity === '' ? '1' : f.quantity) + (f.currency_code ? ' ' + f.currency_code : '');
}

export function rateLabels(f: RateFields, base: string) {
  const per = perText(f);
  return {
    buy: `Achat (${base} ${per})`,
    sell: `Vente (${base} ${per})`,
    reference: `Taux de référence ${per} (facultatif — sinon moyenne achat/vente)`,
  };
}

export const MISSING_RATE_TEXT = 'Fournir un taux de référence, ou les taux d’achat ET de vente.';

export function rateMissing(f: RateFields): boolean {
  return f.rate_to_base === '' && (f.buy_rate === '' || f.sell_rate === '');
}

const orNull = (text: string) => (text === '' ? null : text);

export function rateBody(f: RateFields): NewRateBody {
  return {
    currency_code: f.currency_code.trim().toUpperCase(),
    rate_to_base: orNull(f.rate_to_base),
    buy_rate: orNull(f.buy_rate),
    sell_rate: orNull(f.sell_rate),
    base_quantity: f.quantity === '' ? '1' : f.quantity,
    rate_date: orNull(f.rate_date),
  };
}

const RATE_FORMAT = new Intl.NumberFormat('fr-FR', { maximumFractionDigits: 6 });

// A rate per unit in French figures, or "—" when there is none.
export function rateText(rate: string | null | undefined): string {
  if (rate === null || rate === undefined || rate === '') return '—';
  const n = Number(rate);
  return Number.isFinite(n) ? RATE_FORMAT.format(n) : '—';
}
