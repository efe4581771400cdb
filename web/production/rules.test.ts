import { describe, expect, it } from 'vitest';
import type { Bom } from './records';
import {
  bomBody,
  corrections,
  costText,
  daysToExpiry,
  EMPTY_BOM_FORM,
  expectedFields,
  expectedQuantities,
  expiryBadge,
  fieldNumber,
  frDate,
  planCheckQuantity,
  positiveQuantity,
  shareSum,
  sharesToSend,
  shelfLifeDays,
  variantOptions,
} from './rules';

const bread: Bom = {
  id: '1',
  name: 'Pain',
  output_variant_id: 'out',
  output_label: 'Pain — Standard',
  output_quantity: 10,
  components: [
    { variant_id: 'flour', quantity: 5 },
    { variant_id: 'salt', quantity: 0.1 },
  ],
  by_products: [{ variant_id: 'bran', quantity: 1, note: null }],
  next_bom_id: null,
  labor_cost: '0.00',
  overhead_cost: '0.00',
  shelf_life_days: null,
};

describe('quantities typed in the forms', () => {
  it.each([
    ['2.5', 2500n],
    ['', 1000n],
    ['0', 1000n],
    ['-3', 1n],
    ['0.0004', 1000n],
    ['0.0005', 1n],
    ['12.3456', 12346n],
  ])('%s becomes %s thousandths', (typed, expected) => {
    expect(positiveQuantity(fieldNumber(typed))).toBe(expected);
  });

  it.each([
    ['', null],
    ['0', 1],
    ['abc', 1],
    ['-5', 1],
    ['7.9', 7],
    ['30', 30],
  ])('a shelf life of "%s" is sent as %s', (typed, expected) => {
    expect(shelfLifeDays(typed)).toBe(expected);
  });

  it.each([
    ['1500.5', '1500.5'],
    ['', '0'],
    ['abc', '0'],
    ['300000.00', '300000'],
  ])('a cost of "%s" is sent as "%s"', (typed, expected) => {
    expect(costText(typed)).toBe(expected);
  });

  it.each([
    ['2.7', 2],
    ['0', 1],
    ['', 1],
    ['-4', 1],
    ['12', 12],
  ])('"Qté plan" of "%s" asks the plan for %s', (typed, expected) => {
    expect(planCheckQuantity(typed)).toBe(expected);
  });
});

describe('the recipe form', () => {
  const filled = { ...EMPTY_BOM_FORM, name: '  Pain  ', output: 'out', components: [{ variant: 'flour', quantity: '5' }] };

  it('stops at the first check that fails, dropping rows without a variant', () => {
    expect(bomBody({ ...filled, name: ' ' }, true)).toEqual({ error: 'Le nom de la nomenclature est obligatoire.' });
    expect(bomBody({ ...filled, output: '' }, true)).toEqual({ error: 'Sélectionnez le produit fini.' });
    expect(bomBody({ ...filled, output: '' }, false)).not.toHaveProperty('error');
    expect(bomBody({ ...filled, components: [{ variant: '', quantity: '2' }] }, true)).toEqual({ error: 'Ajoutez au moins un composant.' });
  });

  it('sends the normalised values, and no output from the edit', () => {
    const made = bomBody(
      {
        ...filled,
        yield: '',
        labor: '1500.5',
        overhead: '',
        shelf: '0',
        components: [
          { variant: 'flour', quantity: '2.5' },
          { variant: '', quantity: '9' },
        ],
        byProducts: [
          { variant: 'bran', quantity: '-3', note: '  ' },
          { variant: '', quantity: '1', note: 'x' },
        ],
        next: 'n2',
      },
      true,
    );
    expect(made).toEqual({
      body: {
        name: 'Pain',
        output_variant_id: 'out',
        output_quantity: 1,
        labor_cost: '1500.5',
        overhead_cost: '0',
        shelf_life_days: 1,
        components: [{ variant_id: 'flour', quantity: 2.5 }],
        by_products: [{ variant_id: 'bran', quantity: 0.001, note: null }],
        next_bom_id: 'n2',
      },
    });
    const edit = bomBody(filled, false);
    expect('body' in edit && 'output_variant_id' in edit.body).toBe(false);
  });

  it('labels variants by SKU, product and variant', () => {
    const options = variantOptions([
      { id: 'p', name: 'Farine', unit: 'kg', variants: [{ id: 'v1', name: 'Standard', sku: 'FA-1' }, { id: 'v2', name: 'Bio', sku: null }] },
    ]);
    expect(options).toEqual([
      { value: 'v1', label: 'FA-1 · Farine — Standard', unit: 'kg' },
      { value: 'v2', label: 'Farine — Bio', unit: 'kg' },
    ]);
  });
});

describe('a completion', () => {
  it('expects the recipe scaled to the quantity made, and nothing without one above 0', () => {
    const e = expectedQuantities(bread, 25);
    expect(e && Object.fromEntries(e.components)).toEqual({ flour: 12500n, salt: 250n });
    expect(e && Object.fromEntries(e.byProducts)).toEqual({ bran: 2500n });
    expect(expectedQuantities(bread, 0)).toBeNull();
    expect(expectedQuantities(bread, Number.NaN)).toBeNull();
    expect(expectedQuantities(undefined, 25)).toBeNull();
    const twice = { ...bread, components: [...bread.components, { variant_id: 'flour', quantity: 6 }] };
    expect(expectedQuantities(twice, 10)?.components.get('flour')).toBe(6000n);
  });

  it('sends only the lines whose rounded value differs', () => {
    const expected = expectedQuantities(bread, 25)!.components;
    const fields = expectedFields(expected, ['flour', 'salt']);
    expect(fields).toEqual({ flour: '12.5', salt: '0.25' });
    const cases: [Record<string, string>, { variant_id: string; quantity: string }[]][] = [
      [fields, []],
      [{ ...fields, flour: '13' }, [{ variant_id: 'flour', quantity: '13' }]],
      [{ ...fields, flour: '12.5004' }, []],
      [{ ...fields, salt: '' }, [{ variant_id: 'salt', quantity: '0' }]],
    ];
    for (const [typed, sent] of cases) expect(corrections(typed, expected)).toEqual(sent);
    expect(expectedFields(undefined, ['flour'])).toEqual({ flour: '' });
  });
});

describe('batches', () => {
  // Noon, local: the days count from local midnight whatever the hour.
  const today = new Date(2026, 2, 10, 12, 0, 0);
  it.each([
    ['2026-03-10', 0, 'J-0', 'warning'],
    ['2026-03-09', -1, 'Périmé', 'danger'],
    ['2026-04-09', 30, 'J-30', 'warning'],
    ['2026-04-10', 31, 'J-31', 'success'],
  ])('expiring %s: %s days, %s', (date, days, text, tone) => {
    expect(daysToExpiry(date, today)).toBe(days);
    expect(expiryBadge(days)).toEqual({ text, tone });
  });

  it('reads the expiry as a local date, late in the evening as early in the morning', () => {
    expect(daysToExpiry('2026-03-11', new Date(2026, 2, 10, 23, 59))).toBe(1);
    expect(daysToExpiry('2026-03-11', new Date(2026, 2, 10, 0, 1))).toBe(1);
    expect(daysToExpiry('', today)).toBeNull();
    expect(daysToExpiry(null, today)).toBeNull();
    expect(daysToExpiry('bientôt', today)).toBeNull();
    expect(daysToExpiry('2026-02-30', today)).toBeNull();
  });

  it('adds the shares as numbers and sends only rows with an employee and a quantity', () => {
    const rows = [
      { employee_id: 'a', quantity: '100' },
      { employee_id: 'b', quantity: '30' },
      { employee_id: 'c', quantity: '0' },
      { employee_id: '', quantity: '5' },
      { employee_id: 'd', quantity: '' },
      { employee_id: 'e', quantity: 'x' },
    ];
    expect(shareSum(rows)).toBe(135000n);
    expect(sharesToSend(rows)).toEqual([
      { employee_id: 'a', quantity: '100' },
      { employee_id: 'b', quantity: '30' },
    ]);
  });

  it('writes dates as dd/mm/yyyy, and shows what is no date as it is', () => {
    expect(frDate('2026-03-08')).toBe('08/03/2026');
    expect(frDate('')).toBe('—');
    expect(frDate('bientôt')).toBe('bientôt');
  });
});
