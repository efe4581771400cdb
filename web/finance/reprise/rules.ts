// The takeover page's pure rules: parties, searches, the lines a write keeps, the depot kept across reloads.
import { readQuantity } from '../../core/quantity';
import type { Party } from './records';

// A customer or supplier row as a party of the opening-balance tabs.
export function partyOf(row: Record<string, unknown>, nameField: string, balanceField: string): Party {
  const name = row[nameField];
  const balance = Number(row[balanceField]);
  return {
    id: String(row.id),
    code: typeof row.code === 'string' ? row.code : null,
    name: typeof name === 'string' && name !== '' ? name : '—',
    balance: Number.isFinite(balance) ? balance : 0,
  };
}

export const PARTIES_SHOWN = 100;

// Code and name, lower-cased, contain the search; the first 100 only.
export function matchingParties(parties: readonly Party[], search: string): Party[] {
  const needle = search.toLowerCase();
  const out: Party[] = [];
  for (const p of parties) {
    if (((p.code ?? '') + ' ' + p.name).toLowerCase().includes(needle)) out.push(p);
    if (out.length === PARTIES_SHOWN) break;
  }
  return out;
}

// A typed quantity as a number of thousandths; an empty field reads as 0, garbage as null.
function typed(text: string): bigint | null {
  return text.trim() === '' ? 0n : readQuantity(text);
}

// Inventory: an article and a quantity of 0 or more.
export function keptInventoryLines<L extends { variant_id: string; quantity: string }>(lines: readonly L[]): L[] {
  return lines.filter((l) => {
    const q = typed(l.quantity);
    return l.variant_id !== '' && q !== null && q >= 0n;
  });
}

// Documents: an article and a quantity above 0.
export function keptDocumentLines<L extends { variant_id: string; quantity: string }>(lines: readonly L[]): L[] {
  return lines.filter((l) => {
    const q = typed(l.quantity);
    return l.variant_id !== '' && q !== null && q > 0n;
  });
}

// The depot a form keeps when the stores are (re)loaded: its own while it still exists, else the first.
export function keptDepot(current: string, stores: readonly { id: string }[]): string {
  if (current !== '' && stores.some((s) => s.id === current)) return current;
  return stores[0]?.id ?? '';
}

// "Ouverture : …" of the first card.
export function countsLine(c: {
  opening_stock_movements: number;
  opening_supplier_invoices: number;
  opening_purchase_orders: number;
  opening_customer_orders: number;
  opening_pos_sales: number;
}): string {
  return (
    'Ouverture : ' +
    c.opening_stock_movements +
    ' inventaire(s),' +
    ' ' +
    c.opening_supplier_invoices +
    ' facture(s) fournisseur,' +
    ' ' +
    c.opening_purchase_orders +
    ' BC en cours,' +
    ' ' +
    c.opening_customer_orders +
    ' commande(s) client en cours,' +
    ' ' +
    c.opening_pos_sales +
    ' vente(s) comptoir antérieure(s).'
  );
}
