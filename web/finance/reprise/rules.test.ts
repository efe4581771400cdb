import { describe, expect, it } from 'vitest';
import { countsLine, keptDepot, keptDocumentLines, keptInventoryLines, matchingParties, partyOf } from './rules';

describe('the takeover rules', () => {
  it('makes parties of customer and supplier rows, with the dash and zero for what is missing', () => {
    expect(partyOf({ id: 7, code: 'C-7', full_name: 'Awa', credit_balance: '1500.50' }, 'full_name', 'credit_balance')).toEqual({
      id: '7',
      code: 'C-7',
      name: 'Awa',
      balance: 1500.5,
    });
    expect(partyOf({ id: '8', code: null, name: '', balance: null }, 'name', 'balance')).toEqual({ id: '8', code: null, name: '—', balance: 0 });
  });

  it('searches code and name together, case aside, and shows the first 100', () => {
    const many = Array.from({ length: 250 }, (_, i) => ({ id: String(i), code: 'F-' + i, name: 'Fournisseur ' + i, balance: 0 }));
    expect(matchingParties(many, 'FOURNISSEUR')).toHaveLength(100);
    expect(matchingParties(many, 'fournisseur')[99].id).toBe('99');
    expect(matchingParties(many, 'f-12 ').map((p) => p.id)).toEqual(['12']);
    // A missing code counts as empty, not as the word "null".
    expect(matchingParties([{ id: '1', code: null, name: 'Sodiprix', balance: 0 }], 'null')).toEqual([]);
    expect(matchingParties([{ id: '1', code: null, name: 'Sodiprix', balance: 0 }], 'sodi')).toHaveLength(1);
  });

  it('keeps the lines a write sends', () => {
    const lines = [
      { variant_id: 'a', quantity: '' },
      { variant_id: 'b', quantity: '0' },
      { variant_id: 'c', quantity: '2,5' },
      { variant_id: 'd', quantity: '-1' },
      { variant_id: 'e', quantity: 'abc' },
      { variant_id: '', quantity: '3' },
    ];
    // The inventory sends 0 and an emptied field as they are; documents need a quantity above 0.
    expect(keptInventoryLines(lines).map((l) => l.variant_id)).toEqual(['a', 'b', 'c']);
    expect(keptInventoryLines(lines)[0].quantity).toBe('');
    expect(keptDocumentLines(lines).map((l) => l.variant_id)).toEqual(['c']);
  });

  it('keeps a picked depot across reloads, and starts at the first store', () => {
    const stores = [{ id: '1' }, { id: '2' }];
    expect(keptDepot('', stores)).toBe('1');
    expect(keptDepot('2', stores)).toBe('2');
    expect(keptDepot('9', stores)).toBe('1');
    expect(keptDepot('2', [])).toBe('');
  });

  it('writes the counts line', () => {
    expect(
      countsLine({ opening_stock_movements: 3, opening_supplier_invoices: 1, opening_purchase_orders: 0, opening_customer_orders: 2, opening_pos_sales: 4 }),
    ).toBe('Ouverture : 3 inventaire(s), 1 facture(s) fournisseur, 0 BC en cours, 2 commande(s) client en cours, 4 vente(s) comptoir antérieure(s).');
  });
});
