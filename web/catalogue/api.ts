// The catalogue's calls of the local server: products, variants, their packagings, tiers, packs,
// fitments and photos, the grid, moves and merges, the reference lists, vehicles and their import,
// promotions and promo codes, and exchange rates.
import axios from 'axios';
import { api } from '../core/api';
import { readOffThread } from '../core/offThread';
import type {
  AvailableCurrencies,
  BundleItem,
  CurrencyConversion,
  CurrencyRate,
  CurrencyRateHistoryRow,
  Fitment,
  FitmentBody,
  ImportResult,
  NewPromoCodeBody,
  NewPromotionBody,
  NewRateBody,
  NewVehicle,
  PromoCode,
  PromoCodeSimulation,
  Promotion,
  RefEntryBody,
  Vehicle,
  VehiclePart,
  CatalogueRefItem,
  MergeBody,
  MergeResult,
  PackagingBody,
  PriceTier,
  VariantGridBody,
  VariantGridResult,
  VariantMoveResult,
  ImageUploadResult,
  NewProductBody,
  NewVariantBody,
  PackagingCopy,
  Packaging,
  Product,
  ProductUpdateBody,
  Variant,
  VariantDeleteResult,
  VariantUpdateBody,
} from './records';

const productPath = (id: string) => `/catalogue/products/${encodeURIComponent(id)}`;
const variantPath = (id: string) => `/catalogue/variants/${encodeURIComponent(id)}`;

export type RefListName = 'categories' | 'families' | 'brands' | 'collections' | 'units';

// A product list of some 20 MB comes through the HTTP client as bytes, decoded once at the end, and
// a refusal's body is read back as JSON, so that its text is the one shown. `offThread`: asked while
// the page is being drawn (the list page's first load), it is read and decoded by a worker, since on
// the main thread the transfer would wait for each of the drawing's tasks; a panel opened on a page
// at rest reads it faster itself, without the worker's start and the text's hand-over.
async function productList(params: Record<string, string>, offThread = false): Promise<Product[]> {
  const read = offThread ? await readOffThread('/catalogue/products', params) : null;
  if (read !== null) return JSON.parse(read) as Product[];
  try {
    const bytes = (await api.get<ArrayBuffer>('/catalogue/products', { params, responseType: 'arraybuffer' })).data;
    return JSON.parse(new TextDecoder().decode(bytes)) as Product[];
  } catch (e) {
    if (axios.isAxiosError(e) && e.response && Object.prototype.toString.call(e.response.data) === '[object ArrayBuffer]') {
      try {
        e.response.data = JSON.parse(new TextDecoder().decode(e.response.data as ArrayBuffer));
      } catch {
        // Not JSON: the status's own text is shown.
      }
    }
    throw e;
  }
}

export async function fetchProducts(active: boolean, productType?: string, offThread = false): Promise<Product[]> {
  const params: Record<string, string> = { is_active: active ? 'true' : 'false' };
  if (productType) params.product_type = productType;
  return productList(params, offThread);
}

export async function fetchProduct(id: string): Promise<Product> {
  return (await api.get<Product>(productPath(id))).data;
}

export async function createProduct(body: NewProductBody): Promise<Product> {
  return (await api.post<Product>('/catalogue/products', body)).data;
}

export async function updateProduct(id: string, body: ProductUpdateBody): Promise<Product> {
  return (await api.patch<Product>(productPath(id), body)).data;
}

export async function deleteProduct(id: string): Promise<VariantDeleteResult> {
  return (await api.delete<VariantDeleteResult>(productPath(id))).data;
}

function fileForm(file: File): FormData {
  const form = new FormData();
  form.append('file', file);
  return form;
}

// The client's JSON default would turn the form into JSON; the browser sets the boundary.
const MULTIPART = { headers: { 'Content-Type': 'multipart/form-data' } };

export async function uploadProductImage(id: string, file: File): Promise<ImageUploadResult> {
  return (await api.post<ImageUploadResult>(productPath(id) + '/image', fileForm(file), MULTIPART)).data;
}

export async function fetchVariants(productId: string, includeInactive: boolean): Promise<Variant[]> {
  const params = { include_inactive: includeInactive ? 'true' : 'false' };
  return (await api.get<Variant[]>(productPath(productId) + '/variants', { params })).data;
}

export async function createVariant(productId: string, body: NewVariantBody): Promise<Variant> {
  return (await api.post<Variant>(productPath(productId) + '/variants', body)).data;
}

export async function updateVariant(id: string, body: VariantUpdateBody): Promise<Variant> {
  return (await api.patch<Variant>(variantPath(id), body)).data;
}

export async function deleteVariant(id: string): Promise<VariantDeleteResult> {
  return (await api.delete<VariantDeleteResult>(variantPath(id))).data;
}

export async function uploadVariantImage(id: string, file: File): Promise<ImageUploadResult> {
  return (await api.post<ImageUploadResult>(variantPath(id) + '/image', fileForm(file), MULTIPART)).data;
}

export async function fetchAllProducts(): Promise<Product[]> {
  return productList({});
}

export async function createVariantGrid(productId: string, body: VariantGridBody): Promise<VariantGridResult> {
  return (await api.post<VariantGridResult>(productPath(productId) + '/variant-grid', body)).data;
}

export async function moveVariant(id: string, targetProductId: string, newName: string | null): Promise<VariantMoveResult> {
  const body = { target_product_id: targetProductId, new_name: newName };
  return (await api.post<VariantMoveResult>(variantPath(id) + '/move', body)).data;
}

export async function mergeVariant(body: MergeBody): Promise<MergeResult> {
  return (await api.post<MergeResult>('/stock/merge', body)).data;
}

export async function fetchPackagings(variantId: string): Promise<Packaging[]> {
  return (await api.get<Packaging[]>(variantPath(variantId) + '/packagings')).data;
}

const tiersPath = (id: string) => `/distribution/variants/${encodeURIComponent(id)}/tiers`;

export async function fetchTiers(variantId: string): Promise<PriceTier[]> {
  return (await api.get<PriceTier[]>(tiersPath(variantId))).data;
}

export async function replaceTiers(variantId: string, tiers: PriceTier[]): Promise<PriceTier[]> {
  return (await api.put<PriceTier[]>(tiersPath(variantId), { tiers })).data;
}

export async function fetchBundleItems(variantId: string): Promise<BundleItem[]> {
  return (await api.get<BundleItem[]>(variantPath(variantId) + '/bundle-items')).data;
}

export async function addBundleItem(variantId: string, componentVariantId: string, quantity: number): Promise<void> {
  await api.post(variantPath(variantId) + '/bundle-items', { component_variant_id: componentVariantId, quantity });
}

export async function removeBundleItem(variantId: string, itemId: string): Promise<void> {
  await api.delete(variantPath(variantId) + '/bundle-items/' + encodeURIComponent(itemId));
}

export async function replacePackagings(variantId: string, packagings: (PackagingCopy | PackagingBody)[]): Promise<Packaging[]> {
  return (await api.put<Packaging[]>(variantPath(variantId) + '/packagings', { packagings })).data;
}

export async function fetchRefList(list: RefListName): Promise<CatalogueRefItem[]> {
  return (await api.get<CatalogueRefItem[]>('/catalogue/' + list)).data;
}

const refEntryPath = (list: RefListName, id: string) => `/catalogue/${list}/${encodeURIComponent(id)}`;

export async function createRefEntry(list: RefListName, body: RefEntryBody): Promise<void> {
  await api.post('/catalogue/' + list, body);
}

export async function updateRefEntry(list: RefListName, id: string, body: RefEntryBody): Promise<void> {
  await api.patch(refEntryPath(list, id), body);
}

export async function deleteRefEntry(list: RefListName, id: string): Promise<void> {
  await api.delete(refEntryPath(list, id));
}

// ---- vehicles ----

const vehiclePath = (id: string) => `/catalogue/vehicles/${encodeURIComponent(id)}`;

export async function fetchVehicles(): Promise<Vehicle[]> {
  return (await api.get<Vehicle[]>('/catalogue/vehicles')).data;
}

export async function createVehicle(body: NewVehicle): Promise<void> {
  await api.post('/catalogue/vehicles', body);
}

export async function deleteVehicle(id: string): Promise<void> {
  await api.delete(vehiclePath(id));
}

export async function fetchVehicleParts(id: string): Promise<VehiclePart[]> {
  return (await api.get<VehiclePart[]>(vehiclePath(id) + '/parts')).data;
}

export async function fetchFitments(variantId: string): Promise<Fitment[]> {
  return (await api.get<Fitment[]>(variantPath(variantId) + '/fitments')).data;
}

export async function addFitment(variantId: string, body: FitmentBody): Promise<void> {
  await api.post(variantPath(variantId) + '/fitments', body);
}

export async function removeFitment(variantId: string, fitmentId: string): Promise<void> {
  await api.delete(variantPath(variantId) + '/fitments/' + encodeURIComponent(fitmentId));
}

export async function importFitments(file: File): Promise<ImportResult> {
  return (await api.post<ImportResult>('/import/fitments', fileForm(file), MULTIPART)).data;
}

// ---- promotions and promo codes ----

export async function fetchPromotions(): Promise<Promotion[]> {
  return (await api.get<Promotion[]>('/promotions/')).data;
}

export async function createPromotion(body: NewPromotionBody): Promise<void> {
  await api.post('/promotions/', body);
}

export async function deactivatePromotion(id: string): Promise<void> {
  await api.post(`/promotions/${encodeURIComponent(id)}/deactivate`, {});
}

export async function fetchPromoCodes(): Promise<PromoCode[]> {
  return (await api.get<PromoCode[]>('/promotions/codes')).data;
}

export async function createPromoCode(body: NewPromoCodeBody): Promise<void> {
  await api.post('/promotions/codes', body);
}

export async function deactivatePromoCode(id: string): Promise<void> {
  await api.post(`/promotions/codes/${encodeURIComponent(id)}/deactivate`, {});
}

export async function simulatePromoCode(code: string, amount: string): Promise<PromoCodeSimulation> {
  return (await api.post<PromoCodeSimulation>('/promotions/apply', { code, amount })).data;
}

// ---- exchange rates ----

export async function fetchRates(): Promise<CurrencyRate[]> {
  return (await api.get<CurrencyRate[]>('/currency/rates')).data;
}

export async function fetchRateHistory(): Promise<CurrencyRateHistoryRow[]> {
  return (await api.get<CurrencyRateHistoryRow[]>('/currency/rates/history')).data;
}

export async function fetchAvailableCurrencies(): Promise<AvailableCurrencies> {
  return (await api.get<AvailableCurrencies>('/currency/available')).data;
}

export async function saveRate(body: NewRateBody): Promise<void> {
  await api.post('/currency/rates', body);
}

export async function deleteRate(currencyCode: string): Promise<void> {
  await api.delete('/currency/rates/' + encodeURIComponent(currencyCode));
}

export async function convertAmount(amount: string, from: string, to: string): Promise<CurrencyConversion> {
  const params = { amount, from_currency: from, to_currency: to };
  return (await api.get<CurrencyConversion>('/currency/convert', { params })).data;
}
