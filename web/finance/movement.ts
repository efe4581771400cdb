// The third-party movement dialog: a plain-language choice turned into the money's direction and
// the effect on the third party's balance, the balance it leads to, and the body sent.
import { formatGnf } from '../core/format';
import { moneyText, multiplyByRate, parseMoney, parseRate, ZERO, type Money } from '../core/money';
import { utcToday } from './format';
import type { MoneyDirection, SettledIn, ThirdPartyEffect, ThirdPartyMovementBody, TreasuryAccount } from './records';

export type MovementMode = 'simple' | 'advanced';
export type SimpleType = 'rajout' | 'retrait';
export type Scenario = '' | 'tiers_pays' | 'we_pay' | 'transfer' | 'advanced';

export interface PartyMovementForm {
  mode: MovementMode;
  type: SimpleType;
  entry_date: string;
  scenario: Scenario;
  amount: string;
  account_id: string;
  direction: MoneyDirection;
  tp_effect: ThirdPartyEffect;
  settled_in: SettledIn;
  counterpart_account_id: string;
  note: string;
  fx_rate: string;
}

export function freshPartyMovement(today: string = utcToday()): PartyMovementForm {
  return {
    mode: 'simple',
    type: 'rajout',
    entry_date: today,
    scenario: '',
    amount: '',
    account_id: '',
    direction: 'out',
    tp_effect: 'settlement',
    settled_in: 'cash',
    counterpart_account_id: '',
    note: '',
    fx_rate: '',
  };
}

export const SCENARIOS: readonly { value: Exclude<Scenario, ''>; label: string }[] = [
  { value: 'tiers_pays', label: 'Le tiers vous rembourse (il vous devait)' },
  { value: 'we_pay', label: 'Vous payez le tiers (avance, ou remboursement de ce que vous lui deviez)' },
  { value: 'transfer', label: "Simple transfert entre comptes (rien n'est dû)" },
  { value: 'advanced', label: 'Autre cas (choix manuel)' },
];

// What choosing a scenario sets in the form.
export function withScenario(form: PartyMovementForm, scenario: Scenario): PartyMovementForm {
  const next = { ...form, scenario };
  if (scenario === 'tiers_pays') return { ...next, direction: 'in', tp_effect: 'settlement' };
  if (scenario === 'we_pay') return { ...next, direction: 'out', tp_effect: 'charge' };
  if (scenario === 'transfer') return { ...next, tp_effect: 'none' };
  return next;
}

// Back to the simple mode: the scenario is cleared, what was typed stays.
export const toSimple = (form: PartyMovementForm): PartyMovementForm => ({ ...form, mode: 'simple', scenario: '' });

// The direction and effect sent, whatever the form holds: the simple buttons decide both; in the
// advanced mode a counterpart account neutralises the effect.
export function effectiveMovement(form: PartyMovementForm): { direction: MoneyDirection; tp_effect: ThirdPartyEffect } {
  if (form.mode === 'simple') return form.type === 'rajout' ? { direction: 'in', tp_effect: 'settlement' } : { direction: 'out', tp_effect: 'charge' };
  if (form.counterpart_account_id !== '') return { direction: form.direction, tp_effect: 'none' };
  return { direction: form.direction, tp_effect: form.tp_effect };
}

export const movementCurrency = (account: TreasuryAccount | undefined) => account?.currency_code ?? 'GNF';

// The movement's GNF value: the amount, times the rate on a foreign account (an empty field is 0).
export function movementValue(form: PartyMovementForm, currency: string): Money {
  const amount = parseMoney(form.amount) ?? ZERO;
  if (currency === 'GNF') return amount;
  return multiplyByRate(amount, parseRate(form.fx_rate) ?? 0n);
}

// The change of the third party's balance (above 0 it owes more).
export function balanceChange(form: PartyMovementForm, currency: string): Money {
  const value = movementValue(form, currency);
  if (value === ZERO) return ZERO;
  const { tp_effect } = effectiveMovement(form);
  if (tp_effect === 'settlement') return -value;
  if (tp_effect === 'none') return ZERO;
  return value;
}

export type Tone = 'muted' | 'danger' | 'success';

// A balance as the dialog says it: who owes whom, in the tone of that side.
export function balanceState(balance: Money): { text: string; tone: Tone } {
  if (balance === ZERO) return { text: 'soldé', tone: 'muted' };
  if (balance > ZERO) return { text: formatGnf(moneyText(balance)) + " — le tiers doit à l'entreprise", tone: 'danger' };
  return { text: formatGnf(moneyText(-balance)) + " — l'entreprise doit au tiers", tone: 'success' };
}

export function previewBalances(balance: string, form: PartyMovementForm, currency: string): { current: Money; next: Money } {
  const current = parseMoney(balance) ?? ZERO;
  return { current, next: current + balanceChange(form, currency) };
}

// The preview shows once an account is chosen and, in the advanced mode, a scenario.
export const showsPreview = (form: PartyMovementForm) => form.account_id !== '' && (form.mode === 'simple' || form.scenario !== '');

export function canSaveMovement(form: PartyMovementForm, currency: string): boolean {
  if (form.amount === '' || form.account_id === '') return false;
  if (form.mode === 'advanced' && form.scenario === '') return false;
  // A transfer between accounts needs its second account: alone it would move money for nothing.
  if (form.mode === 'advanced' && form.scenario === 'transfer' && form.counterpart_account_id === '') return false;
  if (currency !== 'GNF' && form.fx_rate === '') return false;
  return true;
}

export function partyMovementBody(form: PartyMovementForm, currency: string): ThirdPartyMovementBody {
  const advanced = form.mode === 'advanced';
  const { direction, tp_effect } = effectiveMovement(form);
  const note = form.note.trim();
  return {
    amount: form.amount,
    account_id: form.account_id,
    direction,
    tp_effect,
    settled_in: advanced ? form.settled_in : null,
    counterpart_account_id: advanced && form.counterpart_account_id !== '' ? form.counterpart_account_id : null,
    fx_rate: currency !== 'GNF' ? form.fx_rate : null,
    entry_date: form.entry_date === '' ? null : form.entry_date,
    note: note === '' ? null : note,
  };
}
