// Where the register hands a sale over when its checkout cannot reach the local server, and what it
// reads back of the queue for its banners. The offline queue provides it; without one the register
// keeps the sale and its held payments and reports the failure.
import type { HeldPayment } from './payments';
import type { DeliveryChoice, Sale } from './records';

// What the register reads of a queued sale; the queue's own record carries more.
export interface QueuedSale {
  client_reference: string;
  // The server's open sale it was made from, cancelled when the sale is discarded.
  draft_sale_id?: string;
  invoice_number: string | null;
  sold_at: string;
  items: readonly unknown[];
  payments: readonly { method: string; amount: string }[];
  rejection?: { message: string } | null;
  local?: {
    customer_name: string | null;
    total: string;
    items: readonly { label: string; quantity: number; unit_price: string; line_total: string }[];
    payments: readonly { method: string; amount: string }[];
  } | null;
}

export interface UploadResult {
  sent: number;
  rejected: number;
}

export interface OfflineHandoff {
  // Stores the sale for a later upload and answers at once; null when the device could not store it.
  enqueueOfflineSale(sale: Sale, extraPayments: readonly HeldPayment[], delivery: DeliveryChoice): QueuedSale | null;
  pendingOfflineCount(): number;
  rejectedOfflineSales(): QueuedSale[];
  flushOfflineSales(): Promise<UploadResult>;
  retryOfflineSale(reference: string): Promise<UploadResult>;
  discardOfflineSale(reference: string): void;
  registerTerminal(storeId: string): Promise<unknown>;
  // Follows the uploads made without the register asking (one starts at once when sales wait),
  // and the local server's return; gives the function that stops following.
  followUploads(onResult: (result: UploadResult | null) => void, onServerBack: () => void): () => void;
}

export function queuedSaleText(queued: Pick<QueuedSale, 'invoice_number'>): string {
  return (
    'Vente enregistrée hors-ligne' +
    (queued.invoice_number ? ' — facture ' + queued.invoice_number : '') +
    ' : elle sera synchronisée automatiquement au retour du réseau.'
  );
}

// Neither the server nor the device took the sale: nothing of it is kept but the open cart.
export const NOT_STORED_TEXT =
  "Vente NON enregistrée : le serveur ne répond pas et ce poste n'a pas pu garder la vente (stockage plein ou refusé). " +
  'Le panier est conservé : réessayez ou encaissez autrement.';

const s = (n: number) => (n > 1 ? 's' : '');

// The information text after an upload, or null when it has nothing to say.
export function uploadResultText(result: UploadResult | null | undefined): string | null {
  if (!result || (result.sent <= 0 && result.rejected <= 0)) return null;
  const parts: string[] = [];
  if (result.sent > 0) parts.push(`${result.sent} vente${s(result.sent)} hors-ligne synchronisée${s(result.sent)}.`);
  if (result.rejected > 0) parts.push(`${result.rejected} refusée${s(result.rejected)} par le serveur.`);
  return parts.join(' ');
}

export function pendingText(count: number): string {
  return `${count} vente${s(count)} en attente de synchronisation.`;
}

export function refusedHeading(count: number): string {
  return `${count} vente${s(count)} hors-ligne refusée${s(count)} par le serveur — conservée${s(count)} sur ce poste.`;
}

export function refusedRowText(sale: QueuedSale): string {
  const n = sale.items.length;
  return ` — ${n} article${s(n)} — ${sale.rejection?.message ?? ''}`;
}

export const DISCARD_CONFIRM =
  "Supprimer définitivement cette vente ? Elle ne sera jamais envoyée au serveur. Assurez-vous de l'avoir ressaisie ou qu'elle n'est plus valable.";
