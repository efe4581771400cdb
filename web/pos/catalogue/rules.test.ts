import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Product, Promotion, Variant } from '../../catalogue';
import { gridShape } from './SizeColorGrid';
import {
  ALL,
  expandedEntries,
  filterCatalogue,
  groupedEntries,
  indexCatalogue,
  keepPromotions,
  nameHue,
  pageOf,
  promotionFor,
  readCatalogView,
  readPageSize,
  readVariantDisplay,
  reduceCatalogue,
  stepDown,
  stepUp,
  stockSummary,
  typedQuantity,
  typingElsewhere,
  warmSearchKeys,
  writeViewSettings,
} from './rules';

function variant(id: string, extra: Partial<Variant> = {}): Variant {
  return { id, name: 'V' + id, sku: null, barcode: null, display_price: '1000', floor_price: '0', negotiable: true, ...extra };
}

function product(id: string, extra: Partial<Product> = {}): Product {
  return {
    id,
    name: 'Produit ' + id,
    category: null,
    family: null,
    brand: null,
    base_unit: 'piece',
    quantity_precision: 0,
    product_type: 'finished_good',
    sold_by_weight: false,
    image_url: null,
    fitted_vehicle_ids: [],
    variants: [variant(id + 'a')],
    ...extra,
  };
}

function promo(id: string, extra: Partial<Promotion>): Promotion {
  return {
    id,
    name: 'Promo ' + id,
    discount_type: 'percentage',
    value: '10.00',
    scope: 'all',
    scope_value: null,
    valid_from: null,
    valid_until: null,
    is_active: true,
    ...extra,
  };
}

afterEach(() => localStorage.clear());

describe('catalogue reduction', () => {
  it('offers only sellable products with their priced variants', () => {
    const products = [
      product('1', { variants: [variant('1a', { display_price: '0' }), variant('1b')] }),
      product('2', { variants: [variant('2a', { display_price: '0.00' })] }),
      product('3', { product_type: 'raw_material' }),
      product('4', { product_type: 'consumable' }),
      product('5', { product_type: 'service' }),
    ];
    const kept = reduceCatalogue(products);
    expect(kept.map((p) => p.id)).toEqual(['1', '5']);
    expect(kept[0].variants.map((v) => v.id)).toEqual(['1b']);
  });

  it('keeps only promotions that carry a scope', () => {
    const list = [promo('1', {}), { id: '2', name: 'sans portée' } as unknown as Promotion];
    expect(keepPromotions(list).map((p) => p.id)).toEqual(['1']);
  });
});

describe('search, filters and order', () => {
  const catalogue = [
    product('1', { name: 'Huile moteur', family: 'Lubrifiants', category: 'Auto', fitted_vehicle_ids: ['v1'] }),
    product('2', {
      name: 'T-shirt',
      category: 'Habits',
      variants: [variant('2a', { name: 'S rouge', sku: 'TS-S-R', barcode: '6111' }), variant('2b', { name: 'M bleu', sku: 'TS-M-B', barcode: '6112' })],
    }),
    product('3', { name: 'Riz', category: 'Alimentation' }),
    product('4', { name: 'Sucre', category: 'Alimentation' }),
  ];
  const index = indexCatalogue(catalogue);
  const popularity = new Map([
    ['4', 7],
    ['1', 2],
  ]);
  const ids = (search: string, category = ALL, vehicle = ALL) =>
    filterCatalogue(index, { search, category, vehicle }, popularity).map((i) => i.product.id);

  it.each([
    ['', ALL, ALL, ['4', '1', '2', '3']],
    ['HUILE', ALL, ALL, ['1']],
    ['lubri', ALL, ALL, ['1']],
    ['ts-m', ALL, ALL, ['2']],
    ['6111', ALL, ALL, ['2']],
    ['bleu', ALL, ALL, ['2']],
    ['', 'Alimentation', ALL, ['4', '3']],
    ['', ALL, 'v1', ['1']],
    ['riz', 'Auto', ALL, []],
  ])('search %j, category %s, vehicle %s', (search, category, vehicle, expected) => {
    expect(ids(search, category, vehicle)).toEqual(expected);
  });

  it('expands products of several variants, keeping only the scanned variant', () => {
    const all = expandedEntries(filterCatalogue(index, { search: '', category: ALL, vehicle: ALL }, popularity), '');
    expect(all.map((e) => e.id)).toEqual(['4', '1', '2:2a', '2:2b', '3']);
    expect(all[2].name).toBe('T-shirt — S rouge');
    const scanned = filterCatalogue(index, { search: '6112', category: ALL, vehicle: ALL }, popularity);
    expect(expandedEntries(scanned, '6112').map((e) => e.id)).toEqual(['2:2b']);
    expect(groupedEntries(scanned).map((e) => e.variants.length)).toEqual([2]);
    const byName = filterCatalogue(index, { search: 't-shirt', category: ALL, vehicle: ALL }, popularity);
    expect(expandedEntries(byName, 't-shirt').map((e) => e.id)).toEqual(['2:2a', '2:2b']);
  });
});

describe('the index behind the search', () => {
  const filter = (search: string) => ({ search, category: ALL, vehicle: ALL });

  it('gives a product, and each of its variants, the same entry from one search to the next', () => {
    const shirt = product('2', { name: 'T-shirt', variants: [variant('2a', { sku: 'TS-S' }), variant('2b', { sku: 'TS-M' })] });
    const index = indexCatalogue([product('1', { name: 'Riz' }), shirt]);
    const none = new Map<string, number>();
    const grouped = groupedEntries(filterCatalogue(index, filter(''), none));
    expect(groupedEntries(filterCatalogue(index, filter('shirt'), none))[0]).toBe(grouped[1]);
    const expanded = expandedEntries(filterCatalogue(index, filter(''), none), '');
    const scanned = expandedEntries(filterCatalogue(index, filter('ts-m'), none), 'ts-m');
    expect(scanned.map((e) => e.id)).toEqual(['2:2b']);
    expect(scanned[0]).toBe(expanded[2]);
  });

  it('makes search keys only when a search or the warm-up needs them, each once, a slice per task', () => {
    vi.useFakeTimers();
    try {
      // A product's family is read only to make its search keys.
      let made = 0;
      const counted = Array.from({ length: 5 }, (_, i) =>
        Object.defineProperty(product(String(i)), 'family', { get: () => (made++, 'Fam') }),
      );
      const index = indexCatalogue(counted);
      groupedEntries(filterCatalogue(index, filter(''), new Map()));
      expect(made).toBe(0);

      const stop = warmSearchKeys(index, 2);
      expect(made).toBe(0);
      vi.advanceTimersToNextTimer();
      expect(made).toBe(2);
      stop();
      vi.runAllTimers();
      expect(made).toBe(2);

      expect(filterCatalogue(index, filter('fam'), new Map())).toHaveLength(5);
      expect(made).toBe(5);
      warmSearchKeys(index, 2);
      vi.runAllTimers();
      expect(made).toBe(5);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('paging', () => {
  const items = Array.from({ length: 45 }, (_, i) => i);
  it.each([
    [1, 20, 1, 3, 20, 0],
    [3, 20, 3, 3, 5, 40],
    [9, 20, 3, 3, 5, 40],
    [1, 0, 1, 1, 45, 0],
    [2, 100, 1, 1, 45, 0],
  ])('page %i of size %i', (page, size, shown, count, rows, firstItem) => {
    const result = pageOf(items, page, size);
    expect([result.page, result.pageCount, result.rows.length, result.rows[0]]).toEqual([shown, count, rows, firstItem]);
  });

  it('counts one page when nothing matches', () => {
    expect(pageOf([], 4, 20)).toEqual({ page: 1, pageCount: 1, rows: [] });
  });
});

describe('stock summary', () => {
  const p = product('1', { variants: [variant('a'), variant('b')] });
  it.each([
    // the sum in thousandths, exact: 0.1 + 0.2 kg is 0.3 kg
    [[['a', 3, 5]], 3000n, 'warning'],
    [[['a', 0, 5]], 0n, 'danger'],
    [[['a', 4, 1], ['b', 2, 1]], 6000n, 'success'],
    [[['a', 0.1, 0], ['b', 0.2, 0.3]], 300n, 'warning'],
    [[['a', 1, 1]], 1000n, 'warning'],
    [[['a', -2, 0]], -2000n, 'danger'],
    [[], 0n, 'danger'],
  ] as [[string, number, number][], bigint, string][])('rows %j', (rows, qty, tone) => {
    const stock = new Map(rows.map(([id, q, t]) => [id, { qty: q, threshold: t }]));
    expect(stockSummary(p, stock)).toMatchObject({ qty, tone });
  });

  it('gives none for a service', () => {
    expect(stockSummary(product('2', { product_type: 'service' }), new Map())).toBeNull();
  });
});

describe('promotion preview: the price the server charges', () => {
  const now = '2026-06-15T12:00:00';
  const food = product('1', { category: 'Alimentation', family: 'Épicerie', brand: 'Maison' });
  // Price 10 000 GNF, in hundredths.
  const price = 1_000_000n;
  it.each([
    ['nothing applies', [], null, null],
    ['percentage', [promo('1', { value: '10.00' })], '1', 900_000n],
    ['fixed 500 beats 10 % on 1 000', [promo('1', { value: '10.00', scope: 'category', scope_value: 'alimentation' }), promo('2', { discount_type: 'fixed', value: '500.00', scope: 'category', scope_value: 'Alimentation' })], '1', 900_000n],
    ['the lowest price wins, not the greatest value', [promo('1', { discount_type: 'fixed', value: '500.00' }), promo('2', { value: '20.00' })], '2', 800_000n],
    ['inactive skipped', [promo('1', { value: '50.00', is_active: false }), promo('2', { value: '5.00' })], '2', 950_000n],
    ['not started', [promo('1', { valid_from: '2026-06-16T00:00:00' })], null, null],
    ['ended', [promo('1', { valid_until: '2026-06-15T11:59:59' })], null, null],
    ['within its dates', [promo('1', { valid_from: '2026-06-01T00:00:00', valid_until: '2026-06-30T00:00:00' })], '1', 900_000n],
    ['family ignoring the case of ASCII letters', [promo('1', { scope: 'family', scope_value: 'ÉPICERIE' })], '1', 900_000n],
    ['an accented letter of another case is another family', [promo('1', { scope: 'family', scope_value: 'épicerie' })], null, null],
    ['brand', [promo('1', { scope: 'brand', scope_value: 'maison' })], '1', 900_000n],
    ['other category', [promo('1', { scope: 'category', scope_value: 'Boissons' })], null, null],
    ['unknown scope', [promo('1', { scope: 'store' })], null, null],
    ['equal prices: the oldest', [promo('9', { discount_type: 'fixed', value: '1000.00' }), promo('3', { value: '10.00' })], '3', 900_000n],
    ['never below 0', [promo('1', { discount_type: 'fixed', value: '20000.00' })], '1', 0n],
    ['a zero discount shows nothing', [promo('1', { value: '0.00' })], null, null],
  ] as [string, Promotion[], string | null, bigint | null][])('%s', (_name, promotions, id, expected) => {
    const preview = promotionFor(food, price, promotions, now);
    expect(preview ? [preview.promotion.id, preview.price] : [null, null]).toEqual([id, expected]);
  });

  it('rounds a percentage to the hundredth as the server does', () => {
    // 333.33 × 12.5 % = 41.666… → 41.67 off.
    const preview = promotionFor(food, 33_333n, [promo('1', { value: '12.50' })], now);
    expect(preview?.price).toBe(29_166n);
  });
});

describe('variant dialog quantities', () => {
  it.each([
    // in thousandths
    ['minus at the minimum, whole units', stepDown(1000n, 0), 1000n],
    ['minus at the minimum, hundredths', stepDown(10n, 2), 10n],
    ['minus, thousandths', stepDown(500n, 3), 499n],
    ['plus from 0.07 by 0.01', stepUp(70n, 2), 80n],
    ['plus, whole units', stepUp(2000n, 0), 3000n],
    ['typed below the minimum', typedQuantity('0', 2), 10n],
    ['typed empty', typedQuantity('', 0), 1000n],
    ['typed decimal', typedQuantity('1.25', 2), 1250n],
    ['typed with a comma', typedQuantity('1,25', 2), 1250n],
    ['typed text', typedQuantity('abc', 3), 1n],
  ])('%s', (_name, got, expected) => {
    expect(got).toBe(expected);
  });
});

describe('stored view settings', () => {
  it.each([
    [{}, ['cards', 'grouped', 20]],
    [{ 'pos.catalogView': 'list', 'pos.catalogVariants': 'expanded', 'pos.catalogPageSize': '0' }, ['list', 'expanded', 0]],
    [{ 'pos.catalogView': 'grid', 'pos.catalogVariants': 'x', 'pos.catalogPageSize': '30' }, ['cards', 'grouped', 20]],
    [{ 'pos.catalogPageSize': '100' }, ['cards', 'grouped', 100]],
  ] as [Record<string, string>, unknown[]][])('stored %j', (stored, expected) => {
    for (const [k, v] of Object.entries(stored)) localStorage.setItem(k, v);
    expect([readCatalogView(), readVariantDisplay(), readPageSize()]).toEqual(expected);
  });

  it('writes the three back and reads them again', () => {
    writeViewSettings('list', 'expanded', 50);
    expect([readCatalogView(), readVariantDisplay(), readPageSize()]).toEqual(['list', 'expanded', 50]);
  });
});

describe('size and colour grid', () => {
  it('lays out sizes by colours with holes, a later variant taking its pair', () => {
    const variants = [
      variant('1', { size: 'S', color: 'rouge' }),
      variant('2', { size: 'S', color: 'bleu' }),
      variant('3', { size: 'M', color: 'rouge' }),
      variant('4', { size: 'S', color: 'rouge' }),
      variant('5', { size: null, color: null }),
    ];
    const shape = gridShape(variants);
    expect(shape.sizes).toEqual(['S', 'M', '']);
    expect(shape.colors).toEqual(['rouge', 'bleu', '']);
    expect(shape.cells.get('M\u0000bleu')).toBeUndefined();
    expect(shape.cells.get('S\u0000rouge')?.id).toBe('4');
  });
});

describe('name hue', () => {
  it.each([
    ['', 0],
    ['A', 65],
    ['Riz', (((82 * 31 + 105) * 31 + 122) & 65535) % 360],
    ['ZZZZZZZZ', 272],
  ])('%j', (name, hue) => {
    expect(nameHue(name)).toBe(hue);
    expect(hue).toBeGreaterThanOrEqual(0);
    expect(hue).toBeLessThan(360);
  });
});

describe('whether the cashier is typing in another field than the search', () => {
  const make = (html: string) => {
    const box = document.createElement('div');
    box.innerHTML = html;
    return box.firstElementChild as HTMLElement;
  };
  const search = make('<input type="text" placeholder="Rechercher">');
  it.each([
    ['nothing focused', null, false],
    ['the search itself', search, false],
    ['the page', document.body, false],
    ['the tile just clicked', make('<button type="button">Savon</button>'), false],
    ['a checkbox', make('<input type="checkbox">'), false],
    ['the amount received', make('<input type="text" inputmode="decimal">'), true],
    ['a number field', make('<input type="number">'), true],
    ['a read-only field', make('<input type="text" readonly>'), false],
    ['a choice list', make('<select><option>Espèces</option></select>'), true],
    ['a note', make('<textarea></textarea>'), true],
  ])('%s', (_, active, typing) => {
    expect(typingElsewhere(active, search)).toBe(typing);
  });
});
