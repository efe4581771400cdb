// Home of the label and badge tables: each area adds its own tables here (sale statuses,
// channels, payment methods, product types...), next to the helpers that read them.
import { badgeClass, type Tone } from './format';

export { badgeClass, formatDateTime, type Tone } from './format';

export type LabelTable<Code extends string = string> = Readonly<Record<Code, string>>;
export type BadgeTable<Code extends string = string> = Readonly<Partial<Record<Code, Tone>>>;

// An unknown code shows as it came, so a new status of the server stays readable.
export function labelOf<Code extends string>(table: LabelTable<Code>, code: string | null | undefined): string {
  if (code == null || code === '') return '-';
  return Object.prototype.hasOwnProperty.call(table, code) ? table[code as Code] : code;
}

export function badgeOf<Code extends string>(table: BadgeTable<Code>, code: string | null | undefined): string {
  const tone = code != null && Object.prototype.hasOwnProperty.call(table, code) ? table[code as Code] : undefined;
  return badgeClass(tone ?? 'secondary');
}

// ---- sales (shared by every screen that shows a sale) ----------------------------------------

export type SaleStatus = 'draft' | 'awaiting_payment' | 'paid' | 'cancelled' | 'refunded';
export type SaleChannel = 'pos_agent' | 'pos_cashier' | 'self_scan' | 'online';
export type PaymentMethod = 'cash' | 'orange_money' | 'mtn_momo' | 'credit' | 'card' | 'credit_note' | 'web_shop';
export type RefundMode = 'none' | 'cash' | 'account_credit';
export type DeliveryChoice = 'now' | 'later';

export const SALE_STATUS_LABELS: LabelTable<SaleStatus> = {
  draft: 'Brouillon',
  awaiting_payment: 'En attente',
  paid: 'Payée',
  cancelled: 'Annulée',
  refunded: 'Remboursée',
};

export const SALE_STATUS_BADGES: BadgeTable<SaleStatus> = {
  draft: 'secondary',
  awaiting_payment: 'warning',
  paid: 'success',
  cancelled: 'danger',
  refunded: 'dark',
};

export const SALE_CHANNEL_LABELS: LabelTable<SaleChannel> = {
  pos_agent: 'Agent',
  pos_cashier: 'Caisse',
  self_scan: 'Self-scan',
  online: 'En ligne',
};

export const PAYMENT_METHOD_LABELS: LabelTable<PaymentMethod> = {
  cash: 'Espèces',
  orange_money: 'Orange Money',
  mtn_momo: 'MTN MoMo',
  credit: 'Crédit',
  card: 'Carte',
  credit_note: 'Avoir',
  web_shop: 'Boutique en ligne',
};

export const REFUND_MODE_LABELS: LabelTable<RefundMode> = {
  none: 'Avoir seul',
  cash: 'Remboursement espèces',
  account_credit: 'Porter au compte client',
};

export const DELIVERY_CHOICE_LABELS: LabelTable<DeliveryChoice> = {
  now: 'Le client repart avec',
  later: 'À retirer / livrer plus tard',
};

// ---- WhatsApp messages (the administration's send log) ------------------------------------------

export type MessageStatus = 'simulated' | 'sent' | 'failed' | 'queued';

export const MESSAGE_STATUS_LABELS: LabelTable<MessageStatus> = {
  simulated: 'Simulé',
  sent: 'Envoyé',
  failed: 'Échec',
  queued: 'En file',
};

// Whole class lists: a status the table does not know shows its code in a light badge.
export const MESSAGE_STATUS_BADGES: Readonly<Record<MessageStatus, string>> = {
  simulated: 'badge bg-secondary-subtle text-secondary',
  sent: 'badge bg-success-subtle text-success',
  failed: 'badge bg-danger-subtle text-danger',
  queued: 'badge bg-warning-subtle text-warning',
};

export function messageStatusBadge(code: string): string {
  return Object.prototype.hasOwnProperty.call(MESSAGE_STATUS_BADGES, code)
    ? MESSAGE_STATUS_BADGES[code as MessageStatus]
    : 'badge bg-light text-dark';
}
