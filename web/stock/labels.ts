// The label and badge tables of stock and purchasing; a code outside a table shows itself.
import { badgeClass, labelOf, type BadgeTable, type LabelTable } from '../core/vocabulary';
import type {
  LossReason,
  PurchaseOrderStatus,
  StockMovementType,
  SupplierInvoiceStatus,
  SupplierLedgerEntryType,
  SupplierPaymentMethod,
  TransferChargeKind,
} from './records';

export const STOCK_MOVEMENT_TYPE_LABELS: LabelTable<StockMovementType> = {
  sale: 'Vente',
  return: 'Retour client',
  restock: 'Réappro',
  adjustment: 'Inventaire',
  loss: 'Perte / Casse',
  transfer_in: 'Transfert entrant',
  transfer_out: 'Transfert sortant',
  production_in: 'Production',
  production_out: 'Consommation',
  opening: 'Reprise (ouverture)',
  merge_in: 'Fusion (entrée)',
  merge_out: 'Fusion (sortie)',
};

export const LOSS_REASON_LABELS: LabelTable<LossReason> = {
  casse: 'Casse',
  perte: 'Perte',
  démarque: 'Démarque',
  péremption: 'Péremption',
  vol: 'Vol',
  autre: 'Autre',
};
export const LOSS_REASONS = Object.keys(LOSS_REASON_LABELS) as LossReason[];

export const TRANSFER_CHARGE_KINDS: readonly TransferChargeKind[] = ['transport', 'handling_source', 'handling_destination', 'other'];

export const TRANSFER_CHARGE_KIND_LABELS: LabelTable<TransferChargeKind> = {
  transport: 'Transport',
  handling_source: 'Manutention (départ)',
  handling_destination: 'Manutention (destination)',
  other: 'Autres frais',
};

export const TRANSFER_CHARGE_DEFAULT_CATEGORIES: LabelTable<TransferChargeKind> = {
  transport: 'Transport & carburant',
  handling_source: 'Manutention',
  handling_destination: 'Manutention',
  other: 'Divers',
};

export const PURCHASE_ORDER_STATUS_LABELS: LabelTable<PurchaseOrderStatus> = {
  draft: 'Brouillon',
  sent: 'Envoyé',
  partially_received: 'Partiellement reçu',
  received: 'Reçu',
  cancelled: 'Annulé',
};

export const PURCHASE_ORDER_STATUS_BADGES: BadgeTable<PurchaseOrderStatus> = {
  draft: 'secondary',
  sent: 'warning',
  partially_received: 'info',
  received: 'success',
  cancelled: 'danger',
};

// An order's badge classes; a status outside the table in the neutral light badge.
export function purchaseOrderBadge(status: string): string {
  const tone = Object.prototype.hasOwnProperty.call(PURCHASE_ORDER_STATUS_BADGES, status)
    ? PURCHASE_ORDER_STATUS_BADGES[status as PurchaseOrderStatus]
    : undefined;
  return 'badge ' + (tone ? badgeClass(tone) : 'bg-light text-dark');
}

export const SUPPLIER_INVOICE_STATUS_LABELS: LabelTable<SupplierInvoiceStatus> = {
  open: 'À payer',
  partially_paid: 'Partiel',
  paid: 'Réglée',
  cancelled: 'Annulée',
};

export const SUPPLIER_LEDGER_ENTRY_LABELS: LabelTable<SupplierLedgerEntryType> = {
  invoice: 'Facture',
  payment: 'Règlement',
  adjustment: 'Ajustement',
};

// Every code but an invoice or a payment is an adjustment of the account.
export function ledgerEntryLabel(type: string): string {
  return type === 'invoice' || type === 'payment' ? SUPPLIER_LEDGER_ENTRY_LABELS[type] : SUPPLIER_LEDGER_ENTRY_LABELS.adjustment;
}

export const SUPPLIER_PAYMENT_METHOD_LABELS: LabelTable<SupplierPaymentMethod> = {
  bank: 'Virement / banque',
  cash: 'Espèces',
  emoney: 'Mobile money',
  cheque: 'Chèque',
  other: 'Autre',
};

export { labelOf };
