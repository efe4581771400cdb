// Where the register hands a sale over when its checkout cannot reach the local server. The
// offline queue provides it; without one the register keeps the sale and its held payments and
// reports the failure.
import type { HeldPayment } from './payments';
import type { DeliveryChoice, Sale } from './records';

// What the register reads of a queued sale; the queue's own record carries more.
export interface QueuedSale {
  invoice_number: string | null;
}

export interface OfflineHandoff {
  // Stores the sale for a later upload and answers at once, without failing.
  enqueueOfflineSale(sale: Sale, extraPayments: readonly HeldPayment[], delivery: DeliveryChoice): QueuedSale;
  pendingOfflineCount(): number;
}

export function queuedSaleText(queued: QueuedSale): string {
  return (
    'Vente enregistrée hors-ligne' +
    (queued.invoice_number ? ' — facture ' + queued.invoice_number : '') +
    ' : elle sera synchronisée automatiquement au retour du réseau.'
  );
}
