import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Product, Variant } from './records';
import {
  CreationStepError,
  NO_PROGRESS,
  PRODUCT_FILTERS_KEY,
  createBody,
  createFieldsFrom,
  creationSteps,
  filterStripText,
  listPriceCell,
  loadProductListFilters,
  missingFields,
  productUpdateBody,
  productEditValues,
  runCreation,
  saveProductListFilters,
  shortDescription,
  withSoldByWeight,
  type CreationCalls,
  type CreationProgress,
} from './rules';

afterEach(() => {
  sessionStorage.clear();
  vi.restoreAllMocks();
});

function variant(id: string, more: Partial<Variant> = {}): Variant {
  return {
    id,
    name: 'V' + id,
    sku: 'SKU-' + id,
    barcode: '376' + id,
    description: null,
    display_price: '1000.00',
    floor_price: '800.00',
    cost_price: '500.00',
    wholesale_price: null,
    negotiable: true,
    packagings: [],
    ...more,
  };
}

function product(more: Partial<Product> = {}): Product {
  return {
    id: 'p1',
    name: 'Ciment',
    description: null,
    category: 'Matériaux',
    family: null,
    brand: null,
    collection: null,
    unit: null,
    base_unit: 'sac',
    quantity_precision: 0,
    dimension_mode: 'none',
    product_type: 'finished_good',
    sold_by_weight: false,
    is_active: true,
    image_url: null,
    variants: [variant('1')],
    ...more,
  };
}

const carton = { id: 'k', name: 'Carton', unit_label: 'carton', factor: '12.000', is_base: false, barcode: 'B1', display_price: '11000.00', floor_price: null, cost_price: null };

describe('the list filters kept for the tab', () => {
  it.each([
    ['nothing stored', null, { type: '', status: 'active', query: '' }],
    ['text that is not JSON', '{type:', { type: '', status: 'active', query: '' }],
    ['JSON that is no object', '"inactive"', { type: '', status: 'active', query: '' }],
    ['everything kept', '{"type":"service","status":"inactive","query":"sac"}', { type: 'service', status: 'inactive', query: 'sac' }],
    ['a status in capitals', '{"status":"INACTIVE"}', { type: '', status: 'active', query: '' }],
    ['a status that is a number', '{"status":0,"type":"raw_material"}', { type: 'raw_material', status: 'active', query: '' }],
    ['a type and a query that are no text', '{"type":3,"query":["a"],"status":"inactive"}', { type: '', status: 'inactive', query: '' }],
  ])('%s', (_, stored, expected) => {
    if (stored !== null) sessionStorage.setItem(PRODUCT_FILTERS_KEY, stored);
    expect(loadProductListFilters()).toEqual(expected);
  });

  it('reads a refusing storage as the defaults and forgets on write', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('refusé');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('plein');
    });
    expect(loadProductListFilters()).toEqual({ type: '', status: 'active', query: '' });
    expect(() => saveProductListFilters({ type: 'service', status: 'active', query: '' })).not.toThrow();
  });

  it('writes the whole object under the tab key, read back as written', () => {
    saveProductListFilters({ type: 'consumable', status: 'inactive', query: 'gant' });
    expect(JSON.parse(sessionStorage.getItem('durnam:filters:products')!)).toEqual({ type: 'consumable', status: 'inactive', query: 'gant' });
    expect(localStorage.getItem('durnam:filters:products')).toBeNull();
  });
});

describe('the list cells', () => {
  it.each([
    [{ type: '', status: 'active' as const, query: '' }, null],
    [{ type: '', status: 'inactive' as const, query: '' }, 'Liste filtrée · Inactifs'],
    [{ type: 'raw_material', status: 'active' as const, query: '' }, 'Liste filtrée · Matiere premiere'],
    [{ type: 'kit', status: 'inactive' as const, query: 'vis' }, 'Liste filtrée · Inactifs · kit · recherche : « vis »'],
  ])('strip %j', (filters, text) => {
    expect(filterStripText(filters)).toBe(text);
  });

  it('cuts a description longer than 60 characters, counting characters, not code units', () => {
    const sixty = 'é'.repeat(59) + '😀';
    expect(shortDescription(sixty)).toBe(sixty);
    expect(shortDescription(sixty + 'x')).toBe(sixty + '...');
    expect(shortDescription(null)).toBe('');
  });

  it.each([
    ['a stock-only type', product({ product_type: 'consumable' }), '—'],
    ['no variant', product({ variants: [] }), '-'],
    ['the first variant', product({ variants: [variant('1', { display_price: '2500.00' }), variant('2')] }), { amount: '2500.00' }],
  ])('price of %s', (_, p, cell) => {
    expect(listPriceCell(p)).toEqual(cell);
  });
});

describe('the creation body', () => {
  it('sends the typed prices of a sold type and omits empty optional fields', () => {
    const f = { ...createFieldsFrom(null), name: 'Pain', display_price: '1500', floor_price: '1200', cost_price: '' };
    expect(createBody(f)).toEqual({
      name: 'Pain',
      base_unit: 'piece',
      quantity_precision: 0,
      dimension_mode: 'none',
      product_type: 'finished_good',
      sold_by_weight: false,
      variants: [{ name: 'Standard', display_price: '1500', floor_price: '1200', cost_price: '0', negotiable: true }],
    });
  });

  it('sends "0" prices for a stock-only type whatever was typed, and accepts it without them', () => {
    const f = { ...createFieldsFrom(null), name: 'Gants', product_type: 'consumable' as const, display_price: '900', variant_name: '' };
    expect(missingFields({ ...f, display_price: '' })).toBe(false);
    const body = createBody(f);
    expect(body.variants[0]).toMatchObject({ name: 'Standard', display_price: '0', floor_price: '0' });
  });

  it.each([
    ['an empty name', { name: '' }, true],
    ['a name of blanks', { name: '  ' }, false],
    ['an empty floor price', { name: 'X', floor_price: '' }, true],
  ])('missing fields with %s', (_, more, missing) => {
    expect(missingFields({ ...createFieldsFrom(null), display_price: '10', floor_price: '8', ...more })).toBe(missing);
  });

  it('copies a source with its wholesale price, without its codes', () => {
    const source = product({
      name: 'Eau',
      category: 'Boissons',
      variants: [variant('1', { wholesale_price: '900.00', description: 'Bouteille', cost_price: '0.00' })],
    });
    const f = createFieldsFrom(source);
    expect(f).toMatchObject({ name: 'Eau (copie)', sku: '', barcode: '', display_price: '1000', floor_price: '800', cost_price: '0' });
    expect(createBody(f, source)).toMatchObject({
      name: 'Eau (copie)',
      category: 'Boissons',
      variants: [{ name: 'V1', description: 'Bouteille', display_price: '1000', wholesale_price: '900.00' }],
    });
    expect(createBody(f).variants[0]).not.toHaveProperty('wholesale_price');
    expect(createBody(f, source).variants[0]).not.toHaveProperty('sku');
  });

  it('ticks "Vendu au poids" into 3 decimals only from 0', () => {
    expect(withSoldByWeight({ sold_by_weight: false, quantity_precision: 0 }, true)).toEqual({ sold_by_weight: true, quantity_precision: 3 });
    expect(withSoldByWeight({ sold_by_weight: false, quantity_precision: 2 }, true).quantity_precision).toBe(2);
    expect(withSoldByWeight({ sold_by_weight: true, quantity_precision: 3 }, false).quantity_precision).toBe(3);
  });

  it('sends emptied fields of the sheet as null', () => {
    const e = { ...productEditValues(product({ brand: 'Lafarge' })), category: '', brand: '' };
    expect(productUpdateBody(e)).toMatchObject({ category: null, brand: null, family: null, name: 'Ciment', is_active: true });
  });
});

describe('the duplication', () => {
  const source = product({
    variants: [
      variant('1', { packagings: [carton] }),
      variant('2', { wholesale_price: '700.00' }),
      variant('3', { packagings: [carton, { ...carton, id: 'k2', name: 'Palette', factor: '480.000' }] }),
    ],
  });

  function recorder(failing?: number) {
    const calls: string[] = [];
    let failAt = failing;
    let n = 0;
    let next = 100;
    const step = <T,>(label: string, value: () => T) => {
      n++;
      if (n === failAt) return Promise.reject(new Error('refusé'));
      calls.push(label);
      return Promise.resolve(value());
    };
    const api: CreationCalls = {
      createProduct: (body) =>
        step('product ' + body.name, () => ({ ...product({ id: 'new' }), variants: [variant(String(next++))] })),
      createVariant: (pid, body) =>
        step(`variant ${pid} ${body.name} ${body.display_price} ${body.wholesale_price ?? '-'} ${'sku' in body}`, () =>
          variant(String(next++)),
        ),
      replacePackagings: (vid, list) =>
        step(`packagings ${vid} ${list.map((k) => k.name + ':' + String(k.barcode)).join(',')}`, () => []),
    };
    return { calls, api, reset: () => (failAt = undefined) };
  }

  it('plans one product, one variant per further variant and one packagings call per source with some', () => {
    expect(creationSteps(source)).toEqual([
      { kind: 'product' },
      { kind: 'packagings', index: 0 },
      { kind: 'variant', index: 1 },
      { kind: 'variant', index: 2 },
      { kind: 'packagings', index: 2 },
    ]);
    expect(creationSteps(null)).toEqual([{ kind: 'product' }]);
  });

  it('copies in that order, with the type the product was made with', async () => {
    const r = recorder();
    const f = { ...createFieldsFrom(source), product_type: 'raw_material' as const };
    const done = await runCreation(f, source, NO_PROGRESS, r.api);
    expect(r.calls).toEqual([
      'product Ciment (copie)',
      'packagings 100 Carton:null',
      'variant new V2 0 700.00 false',
      'variant new V3 0 - false',
      'packagings 102 Carton:null,Palette:null',
    ]);
    expect(done).toMatchObject({ productId: 'new', done: 5 });
  });

  it.each([1, 2, 3, 4, 5])('resumes after a failure at step %i without running a step twice', async (failAt) => {
    const r = recorder(failAt);
    const f = createFieldsFrom(source);
    let progress: CreationProgress = NO_PROGRESS;
    const failure = await runCreation(f, source, progress, r.api).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(CreationStepError);
    progress = (failure as CreationStepError).progress;
    expect(progress.done).toBe(failAt - 1);
    expect((failure as CreationStepError).step).toEqual(creationSteps(source)[failAt - 1]);
    r.reset();
    const done = await runCreation(f, source, progress, r.api);
    expect(done.done).toBe(5);
    expect(r.calls.filter((c) => c.startsWith('product'))).toHaveLength(1);
    expect(r.calls).toHaveLength(5);
  });
});
