// The production area's calls of the local server, and the side lists its pages read.
import { api } from '../core/api';
import type {
  Batch,
  BatchContribution,
  Bom,
  BomBody,
  CatalogueProduct,
  CompletionBody,
  ConsolidatedRow,
  EmployeePick,
  NamedStore,
  PlanStep,
  ProductionOrder,
} from './records';

const id = (value: string) => encodeURIComponent(value);

export async function fetchBoms(): Promise<Bom[]> {
  return (await api.get<Bom[]>('/production/boms')).data;
}
export async function fetchBom(bomId: string): Promise<Bom> {
  return (await api.get<Bom>(`/production/boms/${id(bomId)}`)).data;
}
export async function createBom(body: BomBody): Promise<void> {
  await api.post('/production/boms', body);
}
export async function updateBom(bomId: string, body: BomBody): Promise<void> {
  await api.patch(`/production/boms/${id(bomId)}`, body);
}
export async function deleteBom(bomId: string): Promise<void> {
  await api.delete(`/production/boms/${id(bomId)}`);
}
// The quantity goes as given: the server refuses what is not a number above 0.
export async function fetchPlan(bomId: string, quantity: string | number): Promise<PlanStep[]> {
  return (await api.get<PlanStep[]>(`/production/boms/${id(bomId)}/plan`, { params: { quantity: String(quantity) } })).data;
}

export async function fetchOrders(): Promise<ProductionOrder[]> {
  return (await api.get<ProductionOrder[]>('/production/orders')).data;
}
export async function createOrder(body: { bom_id: string; store_id: string; planned_quantity: number }): Promise<void> {
  await api.post('/production/orders', body);
}
export async function startOrder(orderId: string): Promise<void> {
  await api.post(`/production/orders/${id(orderId)}/start`, {});
}
export async function cancelOrder(orderId: string): Promise<void> {
  await api.post(`/production/orders/${id(orderId)}/cancel`, {});
}
export async function completeOrder(orderId: string, body: CompletionBody): Promise<void> {
  await api.post(`/production/orders/${id(orderId)}/complete`, body);
}

export async function fetchBatches(): Promise<Batch[]> {
  return (await api.get<Batch[]>('/production/batches')).data;
}
export async function fetchContributions(batchId: string): Promise<BatchContribution[]> {
  return (await api.get<BatchContribution[]>(`/production/batches/${id(batchId)}/contributions`)).data;
}
export async function saveContributions(batchId: string, contributions: { employee_id: string; quantity: string }[]): Promise<void> {
  await api.put(`/production/batches/${id(batchId)}/contributions`, { contributions });
}
export async function fetchConsolidated(): Promise<ConsolidatedRow[]> {
  return (await api.get<ConsolidatedRow[]>('/production/consolidated')).data;
}

export async function fetchStores(): Promise<NamedStore[]> {
  return (await api.get<NamedStore[]>('/stores/')).data;
}
export async function fetchProducts(): Promise<CatalogueProduct[]> {
  return (await api.get<CatalogueProduct[]>('/catalogue/products')).data;
}
export async function fetchEmployees(): Promise<EmployeePick[]> {
  return (await api.get<EmployeePick[]>('/payroll/employees')).data;
}
