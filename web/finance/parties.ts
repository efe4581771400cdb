// How a third party's balance and movements read: a positive balance is owed by the third party
// (red), a negative one by the company (green).
import { formatGnf } from '../core/format';
import { moneyText, parseMoney, ZERO, type Money } from '../core/money';
import type { ThirdParty, ThirdPartyCreateBody, ThirdPartyEditBody, ThirdPartyEntry } from './records';
import type { Tone } from './movement';
import { trimmedOrNull } from './format';

export const balanceOf = (party: Pick<ThirdParty, 'balance'>): Money => parseMoney(party.balance) ?? ZERO;

// The list's balance cell.
export function listBalance(balance: Money): { text: string; tone: Tone; title?: string } {
  if (balance === ZERO) return { text: 'soldé', tone: 'muted' };
  const text = formatGnf(moneyText(balance));
  return balance > ZERO
    ? { text, tone: 'danger', title: "Le tiers doit à l'entreprise" }
    : { text, tone: 'success', title: "L'entreprise doit au tiers" };
}

// The page's "Solde" card.
export function balanceCard(balance: Money): { text: string; tone: Tone; line: string } {
  if (balance === ZERO) return { text: 'Soldé', tone: 'muted', line: "Aucune dette dans un sens ou dans l'autre" };
  const text = formatGnf(moneyText(balance < ZERO ? -balance : balance));
  return balance > ZERO
    ? { text, tone: 'danger', line: "Le tiers doit à l'entreprise" }
    : { text, tone: 'success', line: "L'entreprise doit au tiers" };
}

// The two cards of the list: what the company owes the third parties, and what they owe it.
export function partyTotals(parties: readonly ThirdParty[]): { weOwe: Money; theyOwe: Money } {
  let weOwe = ZERO;
  let theyOwe = ZERO;
  for (const party of parties) {
    const balance = balanceOf(party);
    if (balance < ZERO) weOwe -= balance;
    else theyOwe += balance;
  }
  return { weOwe, theyOwe };
}

// A movement's amount signed by the money that went with it.
export function entryAmount(entry: Pick<ThirdPartyEntry, 'amount' | 'cash_direction'>): { text: string; tone?: Tone } {
  const text = formatGnf(entry.amount);
  if (entry.cash_direction === 'in') return { text: '+ ' + text, tone: 'success' };
  if (entry.cash_direction === 'out') return { text: '\u2212 ' + text, tone: 'danger' };
  return { text };
}

export interface PartyForm {
  kind: string;
  name: string;
  phone: string;
  address: string;
  mobile_money_account: string;
}

export const NEW_PARTY: PartyForm = { kind: 'om_agent', name: '', phone: '', address: '', mobile_money_account: '' };

export function createPartyBody(form: PartyForm): ThirdPartyCreateBody {
  return {
    kind: form.kind,
    name: form.name.trim(),
    phone: trimmedOrNull(form.phone),
    address: trimmedOrNull(form.address),
    mobile_money_account: trimmedOrNull(form.mobile_money_account),
  };
}

export interface PartyEditForm extends PartyForm {
  note: string;
  is_active: boolean;
}

export function partyEditForm(party: ThirdParty): PartyEditForm {
  return {
    kind: party.kind,
    name: party.name,
    phone: party.phone ?? '',
    address: party.address ?? '',
    mobile_money_account: party.mobile_money_account ?? '',
    note: party.note ?? '',
    is_active: party.is_active,
  };
}

// The name is saved trimmed (a name of spaces alone cannot be saved); the other texts as typed.
export function editPartyBody(form: PartyEditForm): ThirdPartyEditBody {
  const orNull = (text: string) => (text === '' ? null : text);
  return {
    kind: form.kind,
    name: form.name.trim(),
    phone: orNull(form.phone),
    address: orNull(form.address),
    mobile_money_account: orNull(form.mobile_money_account),
    note: orNull(form.note),
    is_active: form.is_active,
  };
}
