// The web-shop orders' vocabulary and the few figures their screens show.
import { SALE_STATUS_LABELS } from '../../core/vocabulary';
import type { Sale } from '../records';

export const ONLINE_ORDER_STATUS_FILTERS: readonly { value: string; label: string }[] = [
  { value: '', label: 'Toutes' },
  { value: 'awaiting_payment', label: SALE_STATUS_LABELS.awaiting_payment },
  { value: 'paid', label: SALE_STATUS_LABELS.paid },
  { value: 'cancelled', label: SALE_STATUS_LABELS.cancelled },
];

// An order goes by its receipt number; one made before orders had one, by the start of its id.
export function orderReference(order: Pick<Sale, 'receipt_number' | 'id'>): string {
  return order.receipt_number ?? order.id.slice(0, 8);
}

