import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { apiCall, seedSale, seedShop, signIn, startProvisionedServer, type CatalogueSeed, type ProvisionedServer } from './support/fixtures';

interface Variant {
  id: string;
  display_price: string;
  packagings: { id: string; factor: string }[];
}
interface Product {
  id: string;
  product_type: string;
  quantity_precision: number;
  fitted_vehicle_ids: string[];
  variants: Variant[];
}

describe('the test shop of tests/seed', () => {
  let server: ProvisionedServer;
  let seed: CatalogueSeed;
  let token: string;
  beforeAll(async () => {
    server = await startProvisionedServer({ stores: ['Magasin Centre'] });
    token = (await signIn(server, server.admin.phone, server.admin.password)).accessToken;
    seed = await seedShop(server, token);
  });
  afterAll(async () => {
    await server?.stop();
  });

  it('gives the register what it loads: sellable goods, promotions, vehicles, stock, accounts', async () => {
    const products = (await apiCall<Product[]>(server, 'GET', '/catalogue/products?product_type=finished_good', undefined, token)).body;
    expect(products.map((p) => p.id)).not.toContain(seed.products.flour);
    const water = products.find((p) => p.id === seed.products.water)!;
    expect(water.variants[0].packagings.map((k) => k.factor)).toEqual(['1', '6', '12']);
    expect(products.find((p) => p.id === seed.products.rice)!.quantity_precision).toBe(3);
    expect(products.find((p) => p.id === seed.products.filter)!.fitted_vehicle_ids).toEqual([seed.vehicles.pickup]);
    const soap = products.find((p) => p.id === seed.products.soap)!;
    expect(soap.variants.map((v) => v.display_price)).toEqual(['2500.00', '0.00']);
    expect(products.find((p) => p.id === seed.products.shirt)!.variants).toHaveLength(4);

    const promotions = (await apiCall<{ scope: string }[]>(server, 'GET', '/promotions/', undefined, token)).body;
    expect(promotions.map((p) => p.scope).sort()).toEqual(['all', 'brand', 'category', 'family']);
    expect(seed.stores).toHaveLength(2);
    const stock = (await apiCall<{ variant_id: string; quantity: string }[]>(server, 'GET', `/stock/?store_id=${seed.stores[0]}`, undefined, token)).body;
    // Ten cartons of twelve bottles.
    expect(stock.find((r) => r.variant_id === seed.variants.water)!.quantity).toBe('120');
    const accounts = (await apiCall<{ payment_method_key: string | null }[]>(server, 'GET', '/treasury/accounts', undefined, token)).body;
    expect(accounts.map((a) => a.payment_method_key).sort()).toEqual(['card', 'cash', 'mtn_momo', 'orange_money']);
    const categories = (await apiCall<unknown[]>(server, 'GET', '/expenses/categories', undefined, token)).body;
    expect(categories).toHaveLength(3);
  });

  it('makes a real sale: paid with its receipt number, change given on cash, stock gone out', async () => {
    const stockOf = async (variant: string) =>
      (await apiCall<{ variant_id: string; quantity: string }[]>(server, 'GET', `/stock/?store_id=${seed.stores[0]}`, undefined, token)).body.find(
        (r) => r.variant_id === variant,
      )!.quantity;
    const before = Number(await stockOf(seed.variants.water));
    const sale = await seedSale(server, token, {
      storeId: seed.stores[0],
      lines: [{ variantId: seed.variants.water, quantity: 2 }, { variantId: seed.variants.soap }],
      extraCash: '500',
    });
    expect(sale.status).toBe('paid');
    expect(sale.receipt_number).toMatch(/^\d+-\d{6}$/);
    expect(sale.balance_due).toBe('0.00');
    expect(sale.items).toHaveLength(2);
    expect(Number(await stockOf(seed.variants.water))).toBe(before - 2);
    const again = await seedSale(server, token, { lines: [{ variantId: seed.variants.water }], method: 'orange_money' });
    expect(again.receipt_number).not.toBe(sale.receipt_number);
    const listed = await apiCall<{ id: string }[]>(server, 'GET', '/pos/sales?status=paid', undefined, token);
    expect(listed.body.map((s) => s.id)).toEqual(expect.arrayContaining([sale.id, again.id]));
  });
});
