import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PaymentBody, StockLevel, StockMovement } from './records';

const calls = vi.hoisted(() => ({
  fetchStores: vi.fn(),
  fetchMovements: vi.fn(),
  fetchSupplierPayments: vi.fn(),
  fetchStockLevels: vi.fn(),
  fetchProducts: vi.fn(),
  fetchSuppliers: vi.fn(),
  fetchExpenseCategories: vi.fn(),
  fetchTreasuryAccounts: vi.fn(),
}));
vi.mock('./api', async (own) => ({ ...(await own<typeof import('./api')>()), ...calls }));

const { StockMovementsPage } = await import('./StockMovementsPage');
const { PaymentForm } = await import('./SupplierAccountParts');
const { StockLevelsPage } = await import('./StockLevelsPage');
const { stockManifest } = await import('./manifest');

afterEach(cleanup);
beforeEach(() => Object.values(calls).forEach((f) => f.mockReset()));

const movement = (i: number, over: Partial<StockMovement> = {}): StockMovement => ({
  id: String(i),
  created_at: '2026-12-16T10:00:00Z',
  product: 'Produit ' + i,
  variant: 'Standard',
  sku: null,
  store_id: '1',
  movement_type: 'sale',
  quantity: '-1',
  quantity_after: '5',
  note: null,
  transfer_ref: null,
  ...over,
});

describe('the stock journal', () => {
  it('counts every movement received, shows the first 100 fifteen to a page, and names what it can', async () => {
    calls.fetchStores.mockResolvedValue([{ id: '1', name: 'Magasin Centre' }]);
    calls.fetchMovements.mockResolvedValue([
      movement(1, { movement_type: 'transfer_in', quantity: '3', transfer_ref: 'TRF-2026-0001', store_id: '9', variant: 'Grand', sku: 'SKU-1' }),
      movement(2, { movement_type: 'adjustment', quantity: '0', note: 'Comptage' }),
      movement(3, { movement_type: 'rebut' }),
      ...Array.from({ length: 247 }, (_, i) => movement(i + 4)),
    ]);
    render(
      <MemoryRouter>
        <StockMovementsPage />
      </MemoryRouter>,
    );
    await screen.findByText('Mouvements récents (250)');
    const rows = screen.getAllByRole('row').slice(1);
    expect(rows).toHaveLength(15);
    const cells = (row: HTMLElement) => within(row).getAllByRole('cell').map((c) => c.textContent);
    expect(cells(rows[0]).slice(1)).toEqual(['Produit 1 · Grand (SKU-1)', '9', 'Transfert entrant', '+3', '5', 'TRF-2026-0001']);
    expect(cells(rows[1]).slice(3)).toEqual(['Inventaire', '0', '5', 'Comptage']);
    expect(rows[1].querySelector('td:nth-child(5) span')?.className).toBe('text-danger');
    expect(cells(rows[2]).slice(1, 4)).toEqual(['Produit 3', 'Magasin Centre', 'rebut']);
    expect(cells(rows[2])[6]).toBe('—');
    // Paged through the first 100 only.
    fireEvent.change(screen.getByRole('combobox'), { target: { value: '0' } });
    expect(screen.getAllByRole('row').slice(1)).toHaveLength(100);
  });
});

describe('the stock levels page', () => {
  it('shows the lists its route asked for on the way in, without asking them again, and searches them', async () => {
    const level = (i: number, store: string): StockLevel => ({
      id: store + '-' + i,
      store_id: store,
      variant_id: String(i),
      product: i === 2 ? 'Savon Azur' : 'Produit ' + i,
      variant: 'Standard',
      sku: i === 3 ? 'SAV-3' : null,
      quantity: '5',
      unit: 'pièce',
      reserved: '0',
      threshold: '0',
      stock_value: '1000',
      needs_reorder: false,
    });
    let answer: (levels: StockLevel[]) => void = () => undefined;
    calls.fetchStockLevels.mockReturnValue(new Promise<StockLevel[]>((done) => (answer = done)));
    calls.fetchStores.mockResolvedValue([{ id: '1', name: 'Magasin Centre' }]);
    calls.fetchProducts.mockResolvedValue([]);
    calls.fetchSuppliers.mockResolvedValue([]);
    calls.fetchExpenseCategories.mockResolvedValue([]);
    calls.fetchTreasuryAccounts.mockResolvedValue([]);
    const route = stockManifest.routes.find((r) => r.path === '/stock');
    if (!route || !('preload' in route)) throw new Error('/stock sans préchargement');
    route.preload?.();
    expect(calls.fetchStockLevels).toHaveBeenCalledTimes(1);
    render(
      <MemoryRouter>
        <StockLevelsPage />
      </MemoryRouter>,
    );
    answer(Array.from({ length: 12 }, (_, i) => level(i + 1, '1')));
    await screen.findByText('Savon Azur');
    expect(calls.fetchStockLevels).toHaveBeenCalledTimes(1);
    expect(calls.fetchStores).toHaveBeenCalledTimes(1);
    // The texts the table searches: product, variant and SKU, case aside.
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'sav' } });
    const products = screen.getAllByRole('row').slice(1).map((r) => within(r).getAllByRole('cell')[1].textContent);
    expect(products).toEqual(['Savon Azur', 'Produit 3']);
  });
});

describe('the payment form', () => {
  const form = (onSave: (body: PaymentBody) => Promise<boolean>) =>
    render(<PaymentForm idPrefix="p" busy={false} accounts={[]} rates={[{ currency_code: 'USD', rate_to_base: '8600' }]} onSave={onSave} />);

  it('sends the GNF value of a currency payment, exact, and keeps its key through a failed try', async () => {
    const onSave = vi.fn<(body: PaymentBody) => Promise<boolean>>().mockResolvedValueOnce(false).mockResolvedValue(true);
    form(onSave);
    fireEvent.change(screen.getByLabelText('Montant réglé'), { target: { value: '999' } });
    fireEvent.click(screen.getByLabelText('Payé en devise étrangère (hors cambiste)'));
    expect(screen.queryByLabelText('Montant réglé')).toBeNull();
    fireEvent.change(screen.getByLabelText('Devise'), { target: { value: 'USD' } });
    expect((screen.getByLabelText('Taux (→ GNF, pour 1 unité)') as HTMLInputElement).value).toBe('8\u00a0600');
    fireEvent.change(screen.getByLabelText('Taux (→ GNF, pour 1 unité)'), { target: { value: '18,35' } });
    fireEvent.change(screen.getByLabelText('Montant payé (devise)'), { target: { value: '250' } });
    expect(screen.getByTestId('payment-real-gnf').textContent?.replace(/\u202f|\u00a0/g, ' ')).toBe('Montant réglé réel (GNF) : 4 588 GNF');
    const save = screen.getByRole('button', { name: 'Enregistrer le règlement' });
    fireEvent.click(save);
    await waitFor(() => expect(onSave).toHaveBeenCalledTimes(1));
    fireEvent.click(save);
    await waitFor(() => expect(onSave).toHaveBeenCalledTimes(2));
    const [first, retry] = onSave.mock.calls.map((c) => c[0]);
    expect(first).toMatchObject({ amount: '4587.50', currency_code: 'GNF', fx_currency: 'USD', fx_amount: '250', fx_rate: '18.35', method: 'bank', account_id: null });
    expect(retry.idempotency_key).toBe(first.idempotency_key);
    // Saved: the form starts again, with a new key for the next payment.
    await waitFor(() => expect(screen.getByLabelText('Montant réglé')).toBeTruthy());
    fireEvent.change(screen.getByLabelText('Montant réglé'), { target: { value: '100' } });
    fireEvent.click(screen.getByRole('button', { name: 'Enregistrer le règlement' }));
    await waitFor(() => expect(onSave).toHaveBeenCalledTimes(3));
    expect(onSave.mock.calls[2][0].idempotency_key).not.toBe(first.idempotency_key);
    expect(onSave.mock.calls[2][0]).not.toHaveProperty('fx_currency');
  });
});
