import { AxiosError } from 'axios';
import { describe, expect, it, vi } from 'vitest';
import { formatMoneyIn, moneyText } from '../core/money';
import type { Product } from '../catalogue';
import type { ExpenseCategory, PurchaseOrderItem, StockLevel } from './records';
import {
  bookQuantity,
  chargesToSend,
  EMPTY_CHARGES,
  forecastTotal,
  formatDailySales,
  formatDaysRemaining,
  gridAxes,
  gridCell,
  gridLines,
  gridModels,
  inventoryGap,
  isUsualPriceRefusal,
  lineAmount,
  linesOfOrder,
  linesToSend,
  linesTotal,
  mergeGridLines,
  newFreeLine,
  newStockLine,
  receptionLines,
  timesRate,
  totalOwed,
  withDefaultCategories,
  type PurchaseOrderLineInput,
} from './rules';
import { withUsualPriceGuard } from './SupplierOrdersPage';
import { reorderStoreByStore } from './SupplierForecastPage';

const line = (over: Partial<PurchaseOrderLineInput>): PurchaseOrderLineInput => ({ ...newStockLine(), ...over });

describe('mergeGridLines', () => {
  const free = line({ free: true, label: 'Transport', quantity: '1', unit_cost: '5000' });
  const a = line({ variant_id: 'a', quantity: '2', unit_cost: '100', line_note: 'urgent', packaging_id: 'p12' });
  const aAgain = line({ variant_id: 'a', quantity: '7', unit_cost: '90', line_note: 'doublon' });
  const other = line({ variant_id: 'z', quantity: '4', unit_cost: '50' });
  const grid = [
    { variant_id: 'a', quantity: '5', unit_cost: '120' },
    { variant_id: 'b', quantity: '3', unit_cost: '120' },
  ];

  it.each([
    {
      what: 'the lone new line gives way to the grid',
      current: [newStockLine()],
      expected: [
        { variant_id: 'a', quantity: '5', unit_cost: '120', line_note: '', packaging_id: null },
        { variant_id: 'b', quantity: '3', unit_cost: '120', line_note: '', packaging_id: null },
      ],
    },
    {
      what: 'a named variant: its first line updated in place, note kept, packaging cleared, its other lines gone',
      current: [other, a, free, aAgain],
      expected: [
        other,
        { ...a, quantity: '5', unit_cost: '120', packaging_id: null },
        free,
        { variant_id: 'b', quantity: '3', unit_cost: '120', line_note: '', packaging_id: null },
      ],
    },
    {
      what: 'free lines typed before the grid stay where they were',
      current: [free, newStockLine()],
      expected: [free, ...grid.map((g) => ({ ...g, line_note: '', packaging_id: null }))],
    },
  ])('$what', ({ current, expected }) => {
    expect(mergeGridLines(current, grid)).toEqual(expected);
  });

  it('leaves the lines as they were when the grid brings nothing', () => {
    const current = [a, free];
    expect(mergeGridLines(current, [])).toEqual(current);
  });
});

describe('order lines', () => {
  it.each([
    // 3 cartons of 12 at 24 000 the carton: the amount is per packaging, not per unit.
    { what: 'per packaging', l: line({ variant_id: 'v', quantity: '3', unit_cost: '24000', packaging_id: 'c12' }), currency: 'GNF', shown: '72 000 GNF' },
    { what: 'in dollars, two decimals', l: line({ variant_id: 'v', quantity: '3', unit_cost: '2.5' }), currency: 'USD', shown: '7,50 USD' },
    { what: 'a fraction of a unit', l: line({ variant_id: 'v', quantity: '0,125', unit_cost: '1000' }), currency: 'GNF', shown: '125 GNF' },
    { what: 'an unreadable quantity counts 0', l: line({ variant_id: 'v', quantity: 'abc', unit_cost: '1000' }), currency: 'GNF', shown: '0 GNF' },
  ])('amount $what', ({ l, currency, shown }) => {
    expect(formatMoneyIn(lineAmount(l), currency).replace(/\u202f|\u00a0/g, ' ')).toBe(shown);
  });

  it('totals and sends only the complete lines', () => {
    const lines = [
      line({ variant_id: 'v', quantity: '2', unit_cost: '0.1' }),
      line({ variant_id: 'w', quantity: '1', unit_cost: '0.2' }),
      { ...newFreeLine(), label: '   ', unit_cost: '9999' },
      line({ quantity: '5', unit_cost: '10' }),
      { ...newFreeLine(), label: ' Transport ', unit_cost: '', line_note: '' },
    ];
    expect(moneyText(linesTotal(lines))).toBe('0.40');
    expect(linesToSend(lines)).toEqual([
      { variant_id: 'v', quantity: 2, unit_cost: '0.1' },
      { variant_id: 'w', quantity: 1, unit_cost: '0.2' },
      { label: 'Transport', quantity: 1 },
    ]);
    expect(linesToSend([line({ variant_id: 'v', packaging_id: 'p', line_note: 'n' })], true)).toEqual([
      { variant_id: 'v', quantity: 1, unit_cost: '0', line_note: 'n', packaging_id: 'p', price_confirmed: true },
    ]);
  });

  it('reopens a stored order per base unit, the cost in its currency, free lines as free', () => {
    const item = (over: Partial<PurchaseOrderItem>): PurchaseOrderItem => ({
      id: '1',
      variant_id: 'v',
      label: 'Savon',
      quantity: '36',
      received_qty: '0',
      unit_cost: '2000.00',
      unit_cost_fx: null,
      line_note: null,
      ...over,
    });
    const order = { items: [item({ unit_cost_fx: '0.25' }), item({ variant_id: null, label: 'Fret', quantity: 1, line_note: 'air' })] };
    expect(linesOfOrder(order as never)).toEqual([
      { variant_id: 'v', quantity: '36', unit_cost: '0.25', line_note: '', packaging_id: null },
      { variant_id: '', quantity: '1', unit_cost: '2000.00', line_note: 'air', packaging_id: null, free: true, label: 'Fret' },
    ]);
  });
});

describe('the grid', () => {
  const product = {
    id: 'p',
    name: 'T-shirt',
    variants: [
      { id: 'sr', name: 'S Rouge', size: 'S', color: 'Rouge' },
      { id: 'sb', name: 'S Bleu', size: 'S', color: 'Bleu' },
      { id: 'mr', name: 'M Rouge', size: 'M', color: 'Rouge' },
      { id: 'lb', name: 'L Bleu', size: 'L', color: 'Bleu' },
    ],
  } as unknown as Product;
  const plain = { id: 'q', name: 'Riz', variants: [{ id: 'r', name: 'Standard', size: null, color: null }] } as unknown as Product;

  it('keeps the models with a size or a colour, and lays them out in order of first appearance', () => {
    const models = gridModels([plain, product]);
    expect(models.map((m) => m.id)).toEqual(['p']);
    expect(gridAxes(models[0])).toEqual({ sizes: ['S', 'M', 'L'], colors: ['Rouge', 'Bleu'] });
    expect(gridCell(models[0], 'M', 'Bleu')).toBeUndefined();
    expect(gridLines(models[0], { sr: '2', sb: '', mr: '0', lb: '1,5' }, '3000')).toEqual([
      { variant_id: 'sr', quantity: '2', unit_cost: '3000' },
      { variant_id: 'lb', quantity: '1.5', unit_cost: '3000' },
    ]);
  });
});

describe('stock dialogs', () => {
  const levels = [{ store_id: 's1', variant_id: 'v', quantity: '4' }] as StockLevel[];

  it.each([
    { counted: 4000n, text: 'Écart : 0 unité(s)', tone: 'secondary' },
    { counted: 0n, text: 'Écart : -4 unité(s)', tone: 'warning' },
    { counted: 6000n, text: 'Écart : +2 unité(s)', tone: 'success' },
    { counted: 4500n, text: 'Écart : +0.5 unité(s)', tone: 'success' },
  ])('a count of $counted thousandths against 4: $text', ({ counted, text, tone }) => {
    expect(inventoryGap(counted, bookQuantity(levels, 's1', 'v') ?? -1n)).toEqual({ text, tone });
  });

  it('knows no book quantity until store and variant are chosen, and 0 without a row', () => {
    expect(bookQuantity(levels, '', 'v')).toBeNull();
    expect(bookQuantity(levels, 's2', 'v')).toBe(0n);
  });

  it('sends the charges above 0 in their order, with the description only for other costs', () => {
    const rows = {
      ...EMPTY_CHARGES,
      other: { amount: '1500.5', category_id: '' },
      transport: { amount: '5000', category_id: 'c1' },
      handling_source: { amount: '0', category_id: 'c2' },
      handling_destination: { amount: '', category_id: 'c2' },
    };
    expect(chargesToSend(rows, 'acc', '  Pont  ')).toEqual([
      { kind: 'transport', amount: '5000', category_id: 'c1', account_id: 'acc' },
      { kind: 'other', amount: '1500.5', account_id: 'acc', description: 'Pont' },
    ]);
    expect(chargesToSend(rows, 'acc', '')[1]).toEqual({ kind: 'other', amount: '1500.5', account_id: 'acc' });
    expect(chargesToSend(EMPTY_CHARGES, '', 'x')).toEqual([]);
  });

  it('gives each kind its default category by exact name, never over a choice', () => {
    const categories: ExpenseCategory[] = [
      { id: '1', name: 'transport & carburant' },
      { id: '2', name: 'Manutention' },
      { id: '3', name: 'Transport & carburant' },
    ];
    const rows = { ...EMPTY_CHARGES, other: { amount: '', category_id: '9' } };
    const next = withDefaultCategories(rows, categories);
    expect([next.transport.category_id, next.handling_source.category_id, next.handling_destination.category_id, next.other.category_id]).toEqual([
      '3',
      '2',
      '2',
      '9',
    ]);
    expect(withDefaultCategories(rows, [])).toBe(rows);
  });
});

describe('receptions', () => {
  const item = (over: Partial<PurchaseOrderItem>): PurchaseOrderItem => ({
    id: 'i',
    variant_id: 'v',
    label: 'Savon',
    quantity: '10',
    received_qty: '4',
    unit_cost: '0',
    unit_cost_fx: null,
    line_note: null,
    ...over,
  });
  const items = [item({}), item({ id: 'j', variant_id: 'w', label: 'Riz', quantity: '5', received_qty: '0' }), item({ id: 'f', variant_id: null, label: 'Fret' })];

  it.each<{ typed: Record<string, string>; result: unknown }>([
    { typed: { v: '6' }, result: { lines: [{ variant_id: 'v', received_qty: '10' }, { variant_id: 'w', received_qty: '0' }] } },
    { typed: { v: '7' }, result: { error: 'Savon : la quantité dépasse le reste à recevoir (6).' } },
    { typed: { v: '0,5', w: '9' }, result: { error: 'Riz : la quantité dépasse le reste à recevoir (5).' } },
    { typed: { v: '', w: '0' }, result: { error: 'Indiquez la quantité reçue sur au moins une ligne.' } },
  ])('typed $typed', ({ typed, result }) => {
    expect(receptionLines(items, typed)).toEqual(result);
  });

  it('receives an order of free lines only with no line, which bills them', () => {
    expect(receptionLines([item({ variant_id: null })], {})).toEqual({ lines: [] });
  });
});

describe('money in a currency', () => {
  it.each([
    ['100', '17.5', '1750.00'],
    ['250', '18.35', '4587.50'],
    ['0.01', '0.5', '0.01'], // half up to the hundredth
    ['1234.56', '8650.123456', '10679096.41'],
    ['0.1', '0.2', '0.02'],
  ])('%s × %s = %s', (amount, rate, gnf) => {
    const got = timesRate(amount, rate);
    expect(got === null ? null : moneyText(got)).toBe(gnf);
  });

  it.each([
    ['', '17.5'],
    ['100', ''],
    ['100', '1e3'],
    ['abc', '2'],
  ])('%s × %s is no amount', (amount, rate) => {
    expect(timesRate(amount, rate)).toBeNull();
  });

  it('adds every balance into what is owed, advances lowering it', () => {
    expect(moneyText(totalOwed(['500000.00', '-100000.00', '0.10', '0.20']))).toBe('400000.30');
  });
});

describe('the forecast', () => {
  it('writes its figures as French readers do', () => {
    expect(formatDailySales(0.333)).toBe('0,33');
    expect(formatDaysRemaining(12.26)).toBe('12,3');
    expect(formatDaysRemaining(null)).toBe('∞');
    expect(moneyText(forecastTotal([{ recommended_quantity: 3, unit_cost: '0.10' }, { recommended_quantity: 7, unit_cost: '1500.55' }]))).toBe('10504.15');
  });

  it('goes store by store and stops at the first failure', async () => {
    const stores = [{ id: '1', name: 'A' }, { id: '2', name: 'B' }, { id: '3', name: 'C' }];
    const reorder = vi.fn(async (id: string) => {
      if (id === '2') throw new Error('refusé');
      return { orders: [{}], unassigned: [{}, {}] };
    });
    await expect(reorderStoreByStore(stores, reorder)).rejects.toThrow('refusé');
    expect(reorder.mock.calls.map((c) => c[0])).toEqual(['1', '2']);
    const fine = vi.fn(async () => ({ orders: [{}], unassigned: [{}, {}] }));
    await expect(reorderStoreByStore(stores, fine)).resolves.toEqual({ orders: 3, unassigned: 6 });
  });
});

describe('the usual-price guard', () => {
  const refusal = (message: string) => Object.assign(new AxiosError(message), { response: { status: 422, data: { message } } });
  const far = refusal('Savon : coût 9000 GNF éloigné du prix habituel de cette variante (2000 GNF).');
  const lines = [{ variant_id: 'v', quantity: 1 }];
  const confirmed = [{ variant_id: 'v', quantity: 1, price_confirmed: true as const }];

  it('recognises the refusal by its words', () => {
    expect(isUsualPriceRefusal(far.response.data.message)).toBe(true);
    expect(isUsualPriceRefusal('Fournisseur introuvable.')).toBe(false);
  });

  it('asks, and on yes sends every line again confirmed', async () => {
    const send = vi.fn().mockRejectedValueOnce(far).mockResolvedValueOnce(undefined);
    const ask = vi.fn(() => true);
    await withUsualPriceGuard(send, () => lines, () => confirmed, ask);
    expect(ask).toHaveBeenCalledWith(far.response.data.message + '\n\nContinuer quand même ?');
    expect(send.mock.calls).toEqual([[lines], [confirmed]]);
  });

  it.each([
    { what: 'declined', error: far, answer: false, asked: 1 },
    { what: 'another refusal', error: refusal('Quantité invalide.'), answer: true, asked: 0 },
  ])('resends nothing when $what', async ({ error, answer, asked }) => {
    const send = vi.fn().mockRejectedValue(error);
    const ask = vi.fn(() => answer);
    await expect(withUsualPriceGuard(send, () => lines, () => confirmed, ask)).rejects.toBe(error);
    expect(send).toHaveBeenCalledTimes(1);
    expect(ask).toHaveBeenCalledTimes(asked);
  });
});
