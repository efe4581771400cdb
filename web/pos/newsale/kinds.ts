// The three kinds of sale the chooser offers, and where each leads for the customer chosen.

export interface ChooserCustomer {
  id: string;
  code: string | null;
  full_name: string;
  phone: string;
  customer_type: string;
}

export type SaleKindKey = 'pos' | 'invoice' | 'order';

export interface SaleKind {
  key: SaleKindKey;
  icon: string;
  title: string;
  when: string;
  effect: string;
}

export const SALE_KINDS: readonly SaleKind[] = [
  {
    key: 'pos',
    icon: 'ri-shopping-basket-2-line',
    title: 'Vente comptoir',
    when: 'Le client paie et emporte tout maintenant.',
    effect: 'Ticket de caisse : encaissement, sortie de stock et vente en une seule fois.',
  },
  {
    key: 'invoice',
    icon: 'ri-file-text-line',
    title: 'Devis / facture',
    when: 'Devis à faire valider, ou facture à émettre maintenant, payée ou à crédit.',
    effect: "Case « Livrée » : cochée, le stock sort à l'émission ; sinon aux remises et livraisons.",
  },
  {
    key: 'order',
    icon: 'ri-file-list-2-line',
    title: 'Commande à livrer',
    when: 'Marchandise livrée en plusieurs fois.',
    effect: 'Le stock sort à chaque bon de livraison ; facturation à la livraison ou à la commande.',
  },
];

export const B2B_ONLY = 'Réservé aux clients professionnels.';

export function isProfessional(customer: Pick<ChooserCustomer, 'customer_type'> | null): boolean {
  return customer?.customer_type === 'b2b';
}

// Why a kind cannot be chosen for this customer, or null when it can.
export function unavailableReason(kind: SaleKindKey, customer: ChooserCustomer | null): string | null {
  return kind === 'order' && customer !== null && !isProfessional(customer) ? B2B_ONLY : null;
}

// The counter register never takes the customer along.
export function kindTarget(kind: SaleKindKey, customer: ChooserCustomer | null): string {
  switch (kind) {
    case 'pos':
      return '/pos';
    case 'invoice':
      return '/invoicing?' + new URLSearchParams(customer ? { new: '1', customer: customer.id } : { new: '1' }).toString();
    case 'order':
      return '/distribution/orders/new' + (customer ? '?' + new URLSearchParams({ customer: customer.id }).toString() : '');
  }
}

export function customerLabel(customer: Pick<ChooserCustomer, 'code' | 'full_name'>): string {
  return customer.code ? customer.code + ' · ' + customer.full_name : customer.full_name;
}
