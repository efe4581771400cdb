import { describe, expect, it } from 'vitest';
import { articleCount, draftKey, receiptLabel, resumeSale, stepQuantity, TaskChain, typedQuantity, unitOf } from './rules';

describe('quantities of the cart', () => {
  it.each([
    // sent in thousandths
    ['2.5', 1, 2500n],
    ['2,5', 1, 2500n],
    [' 1 250 ', 1, 1250000n],
    ['1.23456', 1, 1235n],
    ['0', 1.5, 0n],
    ['-3', 1.5, 0n],
    ['1e3', 1, null],
    ['1.5', 1.5, null],
    ['1.5004', 1.5, null],
    ['', 1.5, null],
    ['abc', 1.5, null],
    ['Infinity', 1.5, null],
  ])('typed %j on %d sends %s', (text, current, sent) => {
    expect(typedQuantity(text, current)).toBe(sent);
  });

  it.each([
    [1, -1, 0n],
    [3, 1, 4000n],
    [0.2, 1, 1200n],
    [0.5, -1, 0n],
  ] as const)('%d stepped by %d is %s', (current, step, next) => {
    expect(stepQuantity(current, step)).toBe(next);
  });
});

describe('register texts and keys', () => {
  it('keeps the held draft under the store key devices already hold', () => {
    expect(draftKey('42')).toBe('durnam_pos_draft_42');
    expect(draftKey('7')).not.toBe(draftKey('42'));
  });

  it.each([
    [null, 'brouillon'],
    ['', 'brouillon'],
    ['T-000012', '#T-000012'],
  ])('receipt %j shows %s', (n, text) => {
    expect(receiptLabel(n)).toBe(text);
  });

  const piece = (quantity: number) => ({ quantity, weighed: false });
  const weighed = (quantity: number) => ({ quantity, weighed: true });
  it.each([
    [[piece(1)], '1 article'],
    [[piece(1), piece(1)], '2 articles'],
    [[piece(2), piece(1), weighed(1.75)], '4 articles'],
    [[weighed(0.5)], '1 article'],
    [[weighed(2), weighed(3)], '2 articles'],
    // a decimal quantity is a measure even before the product's unit is known
    [[piece(1.25), piece(0.1)], '2 articles'],
    [[piece(1000)], '1 000 articles'],
  ])('lines %j count %s', (lines, text) => {
    expect(articleCount(lines).replace(/[\u00a0\u202f]/g, ' ')).toBe(text);
  });
});

describe('unit of a line price', () => {
  const rice = { unit: 'kg', packagings: [] };
  const water = {
    unit: 'bouteille',
    packagings: [{ id: 'p12', name: 'Carton de 12', unit_label: 'carton' }, { id: 'p6', name: 'Pack de 6', unit_label: '' }],
  };
  it.each([
    ['a weighed product', null, rice, 'kg'],
    ['the base packaging', null, water, 'bouteille'],
    ['a carton', 'p12', water, 'carton'],
    ['a packaging without unit label', 'p6', water, 'Pack de 6'],
    ['a packaging no longer known', 'gone', water, 'bouteille'],
    ['a product not loaded yet', null, undefined, 'u'],
    ['a product without unit', null, { unit: '', packagings: [] }, 'u'],
  ])('%s', (_what, packaging, info, unit) => {
    expect(unitOf({ packaging_id: packaging }, info)).toBe(unit);
  });
});

describe('task chain', () => {
  it('runs tasks one after the other in order, past a failure', async () => {
    const chain = new TaskChain();
    const log: string[] = [];
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const first = chain.run(async () => {
      log.push('a start');
      await gate;
      log.push('a end');
    });
    const second = chain.run(async () => {
      log.push('b');
      throw new Error('b failed');
    });
    const third = chain.run(async () => {
      log.push('c');
      return 3;
    });
    await Promise.resolve();
    expect(log).toEqual(['a start']);
    release();
    await first;
    await expect(second).rejects.toThrow('b failed');
    await expect(third).resolves.toBe(3);
    expect(log).toEqual(['a start', 'a end', 'b', 'c']);
  });
});

describe('resuming the register', () => {
  type S = { id: string; store_id: string; status: string };
  const sales: Record<string, S> = {
    open: { id: 'open', store_id: 's1', status: 'draft' },
    waiting: { id: 'waiting', store_id: 's1', status: 'awaiting_payment' },
    paid: { id: 'paid', store_id: 's1', status: 'paid' },
    other: { id: 'other', store_id: 's2', status: 'draft' },
  };
  const load = async (id: string) => {
    const s = sales[id];
    if (!s) throw new Error('Vente introuvable.');
    return s;
  };
  const isOpen = (s: S) => s.status === 'draft' || s.status === 'awaiting_payment';

  it.each([
    // resume link, held draft → sale taken, held entry dropped
    [null, null, null, false],
    [null, 'open', 'open', false],
    [null, 'paid', null, true],
    [null, 'gone', null, true],
    [null, 'other', null, true],
    ['waiting', 'open', 'waiting', false],
    ['paid', 'open', 'open', false],
    ['gone', 'open', 'open', false],
    ['other', null, null, false],
    ['paid', 'paid', null, true],
    ['gone', 'cancelled-too', null, true],
  ])('resume %j, held %j → %j (drop held: %s)', async (resume, held, taken, drop) => {
    const out = await resumeSale('s1', resume, held, load, isOpen);
    expect(out.sale?.id ?? null).toBe(taken);
    expect(out.dropHeld).toBe(drop);
  });
});
