// The label and badge tables of the distribution codes, and the badge each code shows. A code
// outside its table shows as itself.
import { badgeClass, type BadgeTable, type LabelTable, type Tone } from '../core/vocabulary';
import type {
  HomeDeliveryStatus,
  OrderInvoicePaymentStatus,
  OrderPayState,
  OrderSettlementStatus,
  SalesOrderStatus,
  ShipmentBilling,
  ShipmentKind,
  TourneeStatus,
} from './records';

export const SALES_ORDER_STATUS_LABELS: LabelTable<SalesOrderStatus> = {
  quote: 'Devis',
  confirmed: 'Bon de commande',
  partially_delivered: 'Livraison partielle',
  delivered: 'Livré',
  cancelled: 'Annulé',
};
export const SALES_ORDER_STATUS_BADGES: BadgeTable<SalesOrderStatus> = {
  quote: 'secondary',
  confirmed: 'warning',
  partially_delivered: 'info',
  delivered: 'success',
  cancelled: 'danger',
};

export const TOURNEE_STATUS_LABELS: LabelTable<TourneeStatus> = { in_progress: 'En cours', closed: 'Clôturée', cancelled: 'Annulée' };
export const TOURNEE_STATUS_BADGES: BadgeTable<TourneeStatus> = { in_progress: 'warning', closed: 'success', cancelled: 'danger' };

export const ORDER_SETTLEMENT_STATUS_LABELS: LabelTable<OrderSettlementStatus> = {
  unpaid: 'Impayée',
  partially_paid: 'Partiellement réglée',
  paid: 'Réglée',
};
export const ORDER_SETTLEMENT_STATUS_BADGES: BadgeTable<OrderSettlementStatus> = {
  unpaid: 'danger',
  partially_paid: 'warning',
  paid: 'success',
};

export const ORDER_INVOICE_STATUS_LABELS: LabelTable<OrderInvoicePaymentStatus> = {
  unpaid: 'À régler',
  partially_paid: 'Partiellement réglée',
  paid: 'Réglée',
  credit_note: 'Avoir',
};
export const ORDER_INVOICE_STATUS_BADGES: BadgeTable<OrderInvoicePaymentStatus> = {
  unpaid: 'danger',
  partially_paid: 'warning',
  paid: 'success',
  credit_note: 'info',
};

export const ORDER_PAY_STATE_BADGES: Readonly<Record<OrderPayState, { label: string; tone: Tone }>> = {
  paid: { label: 'Payée', tone: 'success' },
  partial: { label: 'Partielle', tone: 'warning' },
  unpaid: { label: 'Impayée', tone: 'danger' },
};

export const HOME_DELIVERY_STATUS_LABELS: LabelTable<HomeDeliveryStatus> = {
  pending: 'En attente',
  assigned: 'Assignée',
  out_for_delivery: 'En cours',
  delivered: 'Livrée',
  failed: 'Échec',
  cancelled: 'Annulée',
};
export const HOME_DELIVERY_STATUS_BADGES: BadgeTable<HomeDeliveryStatus> = {
  pending: 'secondary',
  assigned: 'warning',
  out_for_delivery: 'warning',
  delivered: 'success',
  failed: 'danger',
  cancelled: 'danger',
};

export const SHIPMENT_KIND_LABELS: LabelTable<ShipmentKind> = { order: 'Commande', home: 'À domicile' };

export const SHIPMENT_BILLING_LABELS: LabelTable<ShipmentBilling> = {
  invoiced: 'Facturé',
  to_invoice: 'À facturer',
  legacy: 'Ancienne facture',
};
export const SHIPMENT_BILLING_BADGES: BadgeTable<ShipmentBilling> = { invoiced: 'success', to_invoice: 'warning' };

// What a muted code looks like: a former-scheme invoice, or a status this client does not know.
export const MUTED_BADGE = 'badge bg-light text-muted';

export interface BadgeLook {
  label: string;
  className: string;
}

function known<Code extends string>(table: Readonly<Record<Code, unknown>>, code: string | null | undefined): code is Code {
  return code != null && Object.prototype.hasOwnProperty.call(table, code);
}

// The badge of a code in a label table and its tone table; an unknown code shows as itself, in
// the secondary tone unless another class is given.
export function badgeLook<Code extends string>(
  labels: LabelTable<Code>,
  tones: BadgeTable<Code>,
  code: string | null | undefined,
  unknownClass = 'badge ' + badgeClass('secondary'),
): BadgeLook {
  if (!known(labels, code)) return { label: code ?? '', className: unknownClass };
  const tone = tones[code];
  return { label: labels[code], className: tone ? 'badge ' + badgeClass(tone) : MUTED_BADGE };
}

export const orderStatusLook = (code: string) => badgeLook(SALES_ORDER_STATUS_LABELS, SALES_ORDER_STATUS_BADGES, code);
export const tourneeStatusLook = (code: string) => badgeLook(TOURNEE_STATUS_LABELS, TOURNEE_STATUS_BADGES, code);
export const settlementStatusLook = (code: string) => badgeLook(ORDER_SETTLEMENT_STATUS_LABELS, ORDER_SETTLEMENT_STATUS_BADGES, code);
export const invoiceStatusLook = (code: string) => badgeLook(ORDER_INVOICE_STATUS_LABELS, ORDER_INVOICE_STATUS_BADGES, code);
export const homeDeliveryStatusLook = (code: string) =>
  badgeLook(HOME_DELIVERY_STATUS_LABELS, HOME_DELIVERY_STATUS_BADGES, code, MUTED_BADGE);
// Legacy billing has no tone of its own: it takes the muted class.
export const billingLook = (code: string) => badgeLook(SHIPMENT_BILLING_LABELS, SHIPMENT_BILLING_BADGES, code);

export function payStateLook(code: string): BadgeLook {
  const entry = known(ORDER_PAY_STATE_BADGES, code) ? ORDER_PAY_STATE_BADGES[code] : null;
  return entry ? { label: entry.label, className: 'badge ' + badgeClass(entry.tone) } : { label: code, className: 'badge ' + badgeClass('secondary') };
}
