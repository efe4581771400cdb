// The catalogue's calls of the local server used by the product screens: products, variants,
// their packagings and photos, and the reference lists.
import { api } from '../core/api';
import type {
  CatalogueRefItem,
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

export async function fetchProducts(active: boolean, productType?: string): Promise<Product[]> {
  const params: Record<string, string> = { is_active: active ? 'true' : 'false' };
  if (productType) params.product_type = productType;
  return (await api.get<Product[]>('/catalogue/products', { params })).data;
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

function photoForm(file: File): FormData {
  const form = new FormData();
  form.append('file', file);
  return form;
}

// The client's JSON default would turn the form into JSON; the browser sets the boundary.
const MULTIPART = { headers: { 'Content-Type': 'multipart/form-data' } };

export async function uploadProductImage(id: string, file: File): Promise<ImageUploadResult> {
  return (await api.post<ImageUploadResult>(productPath(id) + '/image', photoForm(file), MULTIPART)).data;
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
  return (await api.post<ImageUploadResult>(variantPath(id) + '/image', photoForm(file), MULTIPART)).data;
}

export async function replacePackagings(variantId: string, packagings: PackagingCopy[]): Promise<Packaging[]> {
  return (await api.put<Packaging[]>(variantPath(variantId) + '/packagings', { packagings })).data;
}

export async function fetchRefList(list: RefListName): Promise<CatalogueRefItem[]> {
  return (await api.get<CatalogueRefItem[]>('/catalogue/' + list)).data;
}
