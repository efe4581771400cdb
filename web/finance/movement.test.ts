import { describe, expect, it } from 'vitest';
import { moneyText } from '../core/money';
import {
  balanceState,
  canSaveMovement,
  freshPartyMovement,
  partyMovementBody,
  previewBalances,
  toSimple,
  withScenario,
  type PartyMovementForm,
  type Scenario,
} from './movement';

const nbsp = (s: string) => s.replace(/[\u202f\u00a0]/g, ' ');
const base = (over: Partial<PartyMovementForm> = {}): PartyMovementForm => ({ ...freshPartyMovement('2026-03-01'), account_id: 'a1', amount: '100000', ...over });
const advanced = (scenario: Scenario, over: Partial<PartyMovementForm> = {}) => ({ ...withScenario({ ...base(), mode: 'advanced' }, scenario), ...over });

describe('third-party movement: what is sent and the balance it leads to', () => {
  // A third party at 0: the preview's new balance is the change itself.
  it.each<[string, PartyMovementForm, string, string, string, string | null, boolean]>([
    ['Versement on GNF', base(), 'GNF', 'in', 'settlement', '-100000.00', true],
    ['Retrait on GNF', base({ type: 'retrait' }), 'GNF', 'out', 'charge', '100000.00', true],
    ['Versement, empty amount', base({ amount: '' }), 'GNF', 'in', 'settlement', '0.00', false],
    ['USD with a rate', base({ amount: '100', fx_rate: '8600' }), 'USD', 'in', 'settlement', '-860000.00', true],
    ['USD with a fractional rate', base({ type: 'retrait', amount: '12.34', fx_rate: '8600.5' }), 'USD', 'out', 'charge', '106130.17', true],
    ['USD without a rate', base({ amount: '100' }), 'USD', 'in', 'settlement', '0.00', false],
    ['tiers_pays', advanced('tiers_pays'), 'GNF', 'in', 'settlement', '-100000.00', true],
    ['we_pay', advanced('we_pay'), 'GNF', 'out', 'charge', '100000.00', true],
    ['transfer without a counterpart', advanced('transfer'), 'GNF', 'out', 'none', '0.00', false],
    ['transfer with a counterpart', advanced('transfer', { counterpart_account_id: 'a2', direction: 'in' }), 'GNF', 'in', 'none', '0.00', true],
    ['manual adjustment', advanced('advanced', { direction: 'in', tp_effect: 'adjustment' }), 'GNF', 'in', 'adjustment', '100000.00', true],
    ['manual charge, a counterpart neutralises it', advanced('advanced', { tp_effect: 'charge', counterpart_account_id: 'a2' }), 'GNF', 'out', 'none', '0.00', true],
    ['advanced with no scenario yet', { ...base(), mode: 'advanced' }, 'GNF', 'out', 'settlement', '-100000.00', false],
  ])('%s', (_, form, currency, direction, effect, change, ready) => {
    const body = partyMovementBody(form, currency);
    expect([body.direction, body.tp_effect]).toEqual([direction, effect]);
    expect(moneyText(previewBalances('0.00', form, currency).next)).toBe(change);
    expect(canSaveMovement(form, currency)).toBe(ready);
    expect(body.fx_rate).toBe(currency === 'GNF' ? null : form.fx_rate);
  });

  it('adds the change to the listed balance', () => {
    expect(moneyText(previewBalances('250000.00', base({ type: 'retrait' }), 'GNF').next)).toBe('350000.00');
    expect(moneyText(previewBalances('-50000.00', base(), 'GNF').next)).toBe('-150000.00');
  });

  it('reads each side of a balance in its tone', () => {
    expect([0n, 10000000n, -10000000n].map((b) => ({ ...balanceState(b), text: nbsp(balanceState(b).text) }))).toEqual([
      { text: 'soldé', tone: 'muted' },
      { text: "100 000 GNF — le tiers doit à l'entreprise", tone: 'danger' },
      { text: "100 000 GNF — l'entreprise doit au tiers", tone: 'success' },
    ]);
  });

  it('sends neither counterpart nor settlement once back in the simple mode, and keeps what was typed', () => {
    const back = toSimple(advanced('transfer', { counterpart_account_id: 'a2', settled_in: 'goods', note: '  dépôt ' }));
    expect(back.scenario).toBe('');
    expect(partyMovementBody(back, 'GNF')).toEqual({
      amount: '100000',
      account_id: 'a1',
      direction: 'in',
      tp_effect: 'settlement',
      settled_in: null,
      counterpart_account_id: null,
      fx_rate: null,
      entry_date: '2026-03-01',
      note: 'dépôt',
    });
    expect(partyMovementBody({ ...back, entry_date: '', note: '  ' }, 'GNF')).toMatchObject({ entry_date: null, note: null });
  });
});
