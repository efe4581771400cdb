// A shop's catalogue for tests and benchmarks, built through the API like a manager would:
// goods by the unit and in packagings, a product sold by weight, a size × colour grid, a raw material
// and a variant at price 0 (neither shown at the till), a wholesale variant with tiers, one promotion
// per scope, a fitted vehicle, two stores with stock, a treasury account per register payment method
// and expense categories.
//
//   import { seedCatalogue } from '../seed/catalogue.mjs';
//   const seed = await seedCatalogue({ origin: 'http://127.0.0.1:PORT', token });
//   seed.variants.water          // variant id; seed.packagings.waterCarton, seed.stores[1], ...
//
// From a shell: node tests/seed/catalogue.mjs http://127.0.0.1:PORT ACCESS_TOKEN   (prints the ids)

async function call(ctx, method, path, body) {
  const res = await fetch(`${ctx.origin}/api/v1${path}`, {
    method,
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${ctx.token}` },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  const parsed = text ? JSON.parse(text) : null;
  if (!res.ok) throw new Error(`${method} ${path} → ${res.status} ${text}`);
  return parsed;
}

async function product(ctx, fields, variant) {
  return call(ctx, 'POST', '/catalogue/products', { ...fields, variants: [variant] });
}

export async function seedCatalogue(ctx) {
  const out = { products: {}, variants: {}, packagings: {}, promotions: {}, vehicles: {}, accounts: {}, categories: {}, stores: [] };

  for (const [list, names] of Object.entries({
    categories: ['Boissons', 'Épicerie', 'Hygiène', 'Textile', 'Pièces auto', 'Matières'],
    families: ['Eaux', 'Céréales', 'Huiles'],
    brands: ['Source Kakimbo', 'Savonnerie de Conakry'],
    units: ['bouteille', 'kg', 'pièce'],
  })) {
    for (const name of names) await call(ctx, 'POST', `/catalogue/${list}`, { name, description: null });
  }

  const soap = await product(
    ctx,
    { name: 'Savon de ménage 200 g', category: 'Hygiène', brand: 'Savonnerie de Conakry', base_unit: 'piece', quantity_precision: 0, dimension_mode: 'none', product_type: 'finished_good', sold_by_weight: false },
    { name: 'Standard', sku: 'SAV-200', barcode: '6111000000011', display_price: '2500', floor_price: '2200', cost_price: '1800', negotiable: true },
  );
  out.products.soap = soap.id;
  out.variants.soap = soap.variants[0].id;

  const water = await product(
    ctx,
    { name: 'Eau minérale 1,5 L', category: 'Boissons', family: 'Eaux', brand: 'Source Kakimbo', unit: 'bouteille', base_unit: 'bouteille', quantity_precision: 0, dimension_mode: 'none', product_type: 'finished_good', sold_by_weight: false },
    { name: 'Standard', sku: 'EAU-15', barcode: '6111000000028', display_price: '1000', floor_price: '800', cost_price: '600', negotiable: true },
  );
  out.products.water = water.id;
  out.variants.water = water.variants[0].id;
  const waterPacks = await call(ctx, 'PUT', `/catalogue/variants/${out.variants.water}/packagings`, {
    packagings: [
      { name: 'Bouteille', unit_label: 'bouteille', factor: '1', is_base: true },
      { name: 'Pack de 6', unit_label: 'pack', factor: '6', is_base: false },
      { name: 'Carton de 12', unit_label: 'carton', factor: '12', is_base: false, display_price: '11000', floor_price: '10000', cost_price: '7000' },
    ],
  });
  out.packagings.waterPack = waterPacks[1].id;
  out.packagings.waterCarton = waterPacks[2].id;

  const rice = await product(
    ctx,
    { name: 'Riz local étuvé', category: 'Épicerie', family: 'Céréales', unit: 'kg', base_unit: 'kg', quantity_precision: 3, dimension_mode: 'weight_kg', product_type: 'finished_good', sold_by_weight: true },
    { name: 'Vrac', sku: 'RIZ-VRAC', display_price: '12500', floor_price: '11500', cost_price: '9000', negotiable: true },
  );
  out.products.rice = rice.id;
  out.variants.rice = rice.variants[0].id;

  const shirt = await product(
    ctx,
    { name: 'T-shirt coton', category: 'Textile', base_unit: 'piece', quantity_precision: 0, dimension_mode: 'none', product_type: 'finished_good', sold_by_weight: false },
    { name: 'Standard', display_price: '45000', floor_price: '40000', cost_price: '25000', negotiable: true },
  );
  out.products.shirt = shirt.id;
  await call(ctx, 'POST', `/catalogue/products/${shirt.id}/variant-grid`, {
    sizes: ['M', 'L'], colors: ['Noir', 'Blanc'], sku_prefix: 'TS-COT', display_price: '45000', floor_price: '40000', cost_price: '25000', negotiable: true,
  });
  // The grid's variants replace the placeholder one.
  await call(ctx, 'DELETE', `/catalogue/variants/${shirt.variants[0].id}`);
  const shirtVariants = await call(ctx, 'GET', `/catalogue/products/${shirt.id}/variants`);
  for (const v of shirtVariants) out.variants[`shirt ${v.name}`] = v.id;

  const flour = await product(
    ctx,
    { name: 'Farine de blé (boulangerie)', category: 'Matières', base_unit: 'kg', quantity_precision: 3, dimension_mode: 'weight_kg', product_type: 'raw_material', sold_by_weight: true },
    { name: 'Sac 50 kg', display_price: '0', floor_price: '0', cost_price: '6500', negotiable: false },
  );
  out.products.flour = flour.id;
  out.variants.flour = flour.variants[0].id;

  const bag = await call(ctx, 'POST', `/catalogue/products/${soap.id}/variants`, {
    name: 'Échantillon offert', sku: null, barcode: null, description: null, display_price: '0', floor_price: '0', cost_price: '300', wholesale_price: null, negotiable: false,
  });
  out.variants.freeSample = bag.id;

  const oil = await product(
    ctx,
    { name: 'Huile végétale 5 L', category: 'Épicerie', family: 'Huiles', base_unit: 'bidon', quantity_precision: 0, dimension_mode: 'volume_m3', product_type: 'finished_good', sold_by_weight: false },
    { name: 'Bidon 5 L', sku: 'HUI-5L', barcode: '6111000000035', display_price: '85000', floor_price: '76000', cost_price: '70000', wholesale_price: '80000', negotiable: true },
  );
  out.products.oil = oil.id;
  out.variants.oil = oil.variants[0].id;
  await call(ctx, 'PUT', `/distribution/variants/${out.variants.oil}/tiers`, {
    tiers: [{ min_quantity: 10, unit_price: '78000' }, { min_quantity: 50, unit_price: '75000' }],
  });

  const filter = await product(
    ctx,
    { name: 'Filtre à huile', category: 'Pièces auto', base_unit: 'piece', quantity_precision: 0, dimension_mode: 'none', product_type: 'finished_good', sold_by_weight: false },
    { name: 'Standard', sku: 'FLT-HU-01', display_price: '45000', floor_price: '40000', cost_price: '30000', negotiable: true },
  );
  out.products.filter = filter.id;
  out.variants.filter = filter.variants[0].id;
  await call(ctx, 'POST', '/catalogue/vehicles', { make: 'Pick-up', model: 'Double cabine', year_from: 2012, year_to: 2020, trim: '2.5 diesel' });
  const vehicles = await call(ctx, 'GET', '/catalogue/vehicles');
  out.vehicles.pickup = vehicles[0].id;
  await call(ctx, 'POST', `/catalogue/variants/${out.variants.filter}/fitments`, { vehicle_id: out.vehicles.pickup, note: null });

  for (const [key, body] of Object.entries({
    all: { name: 'Fin d\'année -2 %', discount_type: 'percentage', value: '2', scope: 'all', scope_value: null },
    category: { name: '-10 % Boissons', discount_type: 'percentage', value: '10', scope: 'category', scope_value: 'Boissons' },
    family: { name: 'Céréales -500 GNF', discount_type: 'fixed', value: '500', scope: 'family', scope_value: 'Céréales' },
    brand: { name: 'Savonnerie -5 %', discount_type: 'percentage', value: '5', scope: 'brand', scope_value: 'Savonnerie de Conakry' },
  })) {
    const created = await call(ctx, 'POST', '/promotions/', { ...body, valid_from: null, valid_until: null });
    out.promotions[key] = created.id;
  }

  let stores = await call(ctx, 'GET', '/stores/');
  if (stores.length < 2) {
    await call(ctx, 'POST', '/stores/', { name: 'Dépôt Matoto', address: null, city: 'Conakry', phone: null });
    stores = await call(ctx, 'GET', '/stores/');
  }
  out.stores = stores.slice(0, 2).map((s) => s.id);
  const restock = (store, variant, quantity, extra = {}) =>
    call(ctx, 'POST', '/stock/restock', { store_id: store, variant_id: variant, quantity, ...extra });
  await restock(out.stores[0], out.variants.soap, 120);
  await restock(out.stores[0], out.variants.water, 10, { packaging_id: out.packagings.waterCarton });
  await restock(out.stores[0], out.variants.rice, 250.5);
  await restock(out.stores[0], out.variants.oil, 40);
  await restock(out.stores[0], out.variants.filter, 6);
  await restock(out.stores[0], out.variants.flour, 500);
  for (const v of shirtVariants) await restock(out.stores[0], v.id, 5);
  await restock(out.stores[1], out.variants.water, 600);
  await restock(out.stores[1], out.variants.oil, 200);

  for (const [method, name, kind] of [
    ['cash', 'Caisse principale', 'cash'],
    ['orange_money', 'Orange Money', 'mobile_money'],
    ['mtn_momo', 'MTN MoMo', 'mobile_money'],
    ['card', 'Banque (cartes)', 'bank'],
  ]) {
    const a = await call(ctx, 'POST', '/treasury/accounts', { name, kind, currency_code: 'GNF', opening_balance: '0', payment_method_key: method, note: null });
    out.accounts[method] = a.id;
  }
  for (const name of ['Transport', 'Fournitures', 'Entretien']) {
    const c = await call(ctx, 'POST', '/expenses/categories', { name, syscohada_account: null });
    out.categories[name] = c.id;
  }
  return out;
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [origin, token] = process.argv.slice(2);
  if (!origin || !token) {
    console.error('usage : node tests/seed/catalogue.mjs ORIGINE JETON');
    process.exit(2);
  }
  seedCatalogue({ origin, token }).then(
    (out) => console.log(JSON.stringify(out)),
    (err) => {
      console.error(String(err));
      process.exit(1);
    },
  );
}
