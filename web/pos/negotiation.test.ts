import { describe, expect, it } from 'vitest';
import type { User } from '../core/records';
import type { VariantInfo } from './catalogue/RegisterCatalogue';
import { mayNegotiate, negotiatedLine, runNegotiation, shownFloor, type NegotiationCalls } from './negotiation';
import type { Sale, SaleItem } from './records';

const item = (over: Partial<SaleItem> = {}): SaleItem => ({
  id: 'old',
  variant_id: 'v1',
  label: 'Huile',
  quantity: 2,
  packaging_id: null,
  unit_price: '85000.00',
  unit_display_price: '85000.00',
  line_total: '170000.00',
  is_misc: false,
  remaining_qty: 2,
  ...over,
});

const sale = (items: SaleItem[], status = 'draft'): Sale =>
  ({ id: 's1', store_id: '1', status, items, payments: [] }) as unknown as Sale;

const info = (over: Partial<VariantInfo> = {}): ReadonlyMap<string, VariantInfo> =>
  new Map([['v1', { precision: 0, unit: '', packagings: [], floorPrice: '76000.00', negotiable: true, ...over }]]);

const user = (role: string, permissions: string[] = []): User => ({ id: 'u', full_name: 'U', phone: '', role, store_id: null, permissions });

describe('who may change a price', () => {
  it.each([
    ['a manager with the right', user('manager', ['pos.discount']), sale([]), item(), info(), true],
    ['an admin without any listed', user('admin'), sale([]), item(), info(), true],
    ['a cashier without the right', user('cashier'), sale([]), item(), info(), false],
    ['a free line', user('admin'), sale([]), item({ is_misc: true, variant_id: null }), info(), false],
    ['an article not negotiable', user('admin'), sale([]), item(), info({ negotiable: false }), false],
    ['an article missing from the catalogue', user('admin'), sale([]), item({ variant_id: 'v9' }), info(), false],
    ['a paid sale', user('admin'), sale([], 'paid'), item(), info(), false],
  ] as const)('%s: %s', (_name, who, s, line, map, allowed) => {
    expect(mayNegotiate(who, s, line, map)).toBe(allowed);
  });

  it.each([
    ['76000.00', '76000.00'],
    ['0', null],
    [null, null],
  ])('floor %j is shown as %j', (floor, shown) => {
    expect(shownFloor({ precision: 0, unit: '', packagings: [], floorPrice: floor, negotiable: true })).toBe(shown);
  });

  it('sends the line as it is, with a reason and a PIN only when given', () => {
    expect(negotiatedLine(item({ packaging_id: 'p3' }), '70000', '')).toEqual({
      variant_id: 'v1',
      quantity: 2,
      packaging_id: 'p3',
      negotiated_price: '70000',
    });
    expect(negotiatedLine(item(), '70000', 'fidèle', '4321')).toMatchObject({ reason: 'fidèle', manager_pin: '4321' });
  });
});

// A server in memory: the sale's lines, and calls that fail when told to.
function fakeServer(opts: { post?: unknown; remove?: unknown; reload?: unknown; removeDeletes?: boolean } = {}) {
  let lines = [item()];
  let removeFails = opts.remove !== undefined;
  const log: string[] = [];
  const shown: string[][] = [];
  const calls: NegotiationCalls = {
    post: async (_id, line) => {
      log.push('POST' + (line.manager_pin ? ' pin' : ''));
      if (opts.post) throw opts.post;
      lines = [...lines, item({ id: 'new', unit_price: line.negotiated_price })];
      return sale(lines);
    },
    remove: async (_id, itemId) => {
      log.push('DELETE ' + itemId);
      if (opts.removeDeletes) lines = lines.filter((l) => l.id !== itemId);
      if (removeFails) {
        removeFails = false;
        throw opts.remove;
      }
      lines = lines.filter((l) => l.id !== itemId);
      return sale(lines);
    },
    reload: async () => {
      log.push('GET');
      if (opts.reload) throw opts.reload;
      return sale(lines);
    },
    show: (s) => shown.push(s.items.map((i) => i.id)),
    isForbidden: (e) => (e as { status?: number }).status === 403,
  };
  return { calls, log, shown, lines: () => lines.map((l) => l.id) };
}

const attempt = { saleId: 's1', item: item(), price: '70000', reason: '', posted: false };
const forbidden = { status: 403 };
const broken = { status: 500 };

describe('a negotiated price on the server', () => {
  it('adds the new line, shows it at once, then removes the old one', async () => {
    const s = fakeServer();
    expect(await runNegotiation(s.calls, attempt)).toEqual({ status: 'done' });
    expect(s.log).toEqual(['POST', 'DELETE old']);
    expect(s.shown).toEqual([['old', 'new'], ['new']]);
  });

  it('asks for approval when the line is refused, having changed nothing', async () => {
    const s = fakeServer({ post: forbidden });
    expect(await runNegotiation(s.calls, attempt)).toEqual({ status: 'refused', error: forbidden, posted: false });
    expect(s.log).toEqual(['POST']);
    expect(s.lines()).toEqual(['old']);
  });

  it('after a failed removal shows the sale read again and retries only the removal', async () => {
    const s = fakeServer({ remove: broken });
    const first = await runNegotiation(s.calls, { ...attempt, pin: '4321' });
    expect(first).toEqual({ status: 'failed', error: broken, posted: true });
    expect(s.log).toEqual(['POST pin', 'DELETE old', 'GET']);
    expect(s.shown.at(-1)).toEqual(['old', 'new']);

    expect(await runNegotiation(s.calls, { ...attempt, pin: '4321', posted: true })).toEqual({ status: 'done' });
    expect(s.log.slice(3)).toEqual(['DELETE old']);
    expect(s.lines()).toEqual(['new']);
  });

  it('counts a removal whose reply was lost as done when the old line is gone', async () => {
    const s = fakeServer({ remove: broken, removeDeletes: true });
    expect(await runNegotiation(s.calls, attempt)).toEqual({ status: 'done' });
    expect(s.shown.at(-1)).toEqual(['new']);
  });

  it('keeps the last reply on screen when the sale cannot be read again, and a 403 on removal asks approval', async () => {
    const s = fakeServer({ remove: forbidden, reload: broken });
    expect(await runNegotiation(s.calls, attempt)).toEqual({ status: 'refused', error: forbidden, posted: true });
    expect(s.shown).toEqual([['old', 'new']]);
  });
});
