import { describe, expect, it } from 'vitest';
import { moneyText } from '../core/money';
import {
  collapsedPackText,
  copyPackagings,
  derivedPricePlaceholder,
  packCatalogue,
  packQuantity,
  packTotal,
  packagingsBody,
  searchComponents,
  tiersBody,
  type PackagingRow,
} from './packagingRules';
import type { BundleItem, Packaging, Product } from './records';
import { testProduct, testVariant } from './testProducts';

describe('the derived price of a packaging', () => {
  it.each([
    ['50', '10000', '500000.00'],
    ['0.1', '0.3', '0.03'],
    // A float product would give 0.30000000000000004 × … ; the exact one does not drift.
    ['3', '0.1', '0.30'],
    ['1.005', '1000', '1005.00'],
    ['12.5', '1999.99', '24999.88'],
    ['', '10000', 'linéaire'],
    ['0', '10000', 'linéaire'],
    ['abc', '10000', 'linéaire'],
    ['50', '0', 'linéaire'],
    ['50', null, 'linéaire'],
  ])('factor %s on a price of %s gives %s', (factor, price, shown) => {
    expect(derivedPricePlaceholder(factor, price)).toBe(shown);
  });
});

const pack = (name: string, prices: Partial<Packaging> = {}): Packaging => ({
  id: name,
  name,
  unit_label: name.toLowerCase(),
  factor: '10',
  is_base: false,
  barcode: null,
  display_price: null,
  floor_price: null,
  cost_price: null,
  ...prices,
});
const row = (name: string, factor = '5'): PackagingRow => ({
  name,
  unit_label: '',
  factor,
  is_base: false,
  display_price: '',
  floor_price: '',
  cost_price: '',
});

describe('copying the packagings of another variant', () => {
  const source = [pack('Palette', { display_price: '450000.00', cost_price: '300000' }), pack('Carton')];
  const current = [row('palette '), row('Sachet'), row(' CARTON')];

  it('replaces rows of the same name, trimmed and case aside, and appends the copies in order', () => {
    const after = copyPackagings(current, source, false);
    expect(after.map((r) => [r.name, r.factor])).toEqual([
      ['Sachet', '5'],
      ['Palette', '10'],
      ['Carton', '10'],
    ]);
  });

  it.each([
    [false, ['', '', '']],
    [true, ['450000', '', '300000']],
  ])('with custom prices copied: %s', (withPrices, prices) => {
    const palette = copyPackagings(current, source, withPrices).find((r) => r.name === 'Palette')!;
    expect([palette.display_price, palette.floor_price, palette.cost_price]).toEqual(prices);
  });

  it('the saved body sends a custom price only when filled', () => {
    const body = packagingsBody([{ ...row('Palette'), is_base: true, display_price: '450000' }, row('Carton')]);
    expect(body).toEqual([
      { name: 'Palette', unit_label: '', factor: '5', is_base: true, display_price: '450000' },
      { name: 'Carton', unit_label: '', factor: '5', is_base: false },
    ]);
  });
});

describe('the tiers and the pack quantity', () => {
  it('sends an empty quantity as 0 and the price as typed', () => {
    expect(
      tiersBody([
        { min_quantity: '', unit_price: '900' },
        { min_quantity: '12.5', unit_price: '850.5' },
      ]),
    ).toEqual([
      { min_quantity: 0, unit_price: '900' },
      { min_quantity: 12.5, unit_price: '850.5' },
    ]);
  });

  it.each([
    ['2.7', 2],
    ['abc', 1],
    ['0', 1],
    ['-4', 1],
    ['', 1],
    ['12', 12],
  ])('"%s" in Quantité stores %i', (typed, stored) => {
    expect(packQuantity(typed)).toBe(stored);
  });
});

describe('a pack', () => {
  const item = (quantity: number, price: string): BundleItem => ({
    id: price,
    component_variant_id: price,
    component_name: 'x',
    component_sku: null,
    quantity,
    component_display_price: price,
  });

  it('adds its subtotals exactly', () => {
    expect(moneyText(packTotal([item(3, '0.10'), item(2, '0.20'), item(1, '1999.99')]))).toBe('2000.69');
    expect(moneyText(packTotal([]))).toBe('0.00');
  });

  it.each([
    [true, 1, 'Pack de 1 composant.'],
    [true, 2, 'Pack de 2 composants.'],
    [true, 0, 'Pack de 0 composant.'],
    [false, 3, "Cette variante n'est pas un pack."],
  ])('collapsed, a pack variant %s with %i loaded reads %s', (isBundle, n, text) => {
    expect(collapsedPackText(isBundle, n)).toBe(text);
  });
});

describe('the component search', () => {
  const product = (id: string, name: string, variants: number): Product =>
    testProduct(
      id,
      name,
      Array.from({ length: variants }, (_, i) => testVariant(`${id}.${i}`, `V${i}`, '1000', '900', i === 0 ? `SKU-${id}` : null)),
    );
  const catalogue = packCatalogue([
    product('1', 'Yaourt nature', 2),
    product('2', 'Lait', 1),
    product('3', 'Pack YAOURTS', 2),
    // Its name does not match, its SKU does: names only.
    { ...product('4', 'Fromage', 1), variants: [{ ...product('4', 'Fromage', 1).variants[0], sku: 'YA-1' }] },
    product('5', 'Mayaya', 12),
  ]);

  it('needs two characters, matches product names in any case, never the pack itself, ten at most', () => {
    expect(searchComponents(catalogue, 'y', '9')).toEqual([]);
    const found = searchComponents(catalogue, 'yA', '3.0');
    expect(found.map((c) => c.variant_id)).toEqual(['1.0', '1.1', '3.1', '5.0', '5.1', '5.2', '5.3', '5.4', '5.5', '5.6']);
    expect(found[0]).toEqual({ variant_id: '1.0', product_name: 'Yaourt nature', variant_name: 'V0', sku: 'SKU-1', display_price: '1000' });
    expect(searchComponents(catalogue, 'zz', '9')).toEqual([]);
  });
});
