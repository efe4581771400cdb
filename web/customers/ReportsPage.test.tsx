import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SalesTrends } from './records';

const calls = vi.hoisted(() => ({ trends: vi.fn(), file: vi.fn(), saved: [] as string[] }));
vi.mock('./api', () => ({ fetchSalesTrends: calls.trends, fetchReportFile: calls.file }));
vi.mock('./Chart', () => ({ Chart: () => <div data-testid="chart" /> }));
vi.mock('../core/downloads', async (real) => ({
  ...(await real<typeof import('../core/downloads')>()),
  saveBlob: (_: Blob, name: string) => calls.saved.push(name),
}));

const { ReportsPage } = await import('./ReportsPage');

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});
beforeEach(() => {
  calls.trends.mockReset();
  calls.file.mockReset();
  calls.saved.length = 0;
});

const nbsp = (s: string | null | undefined) => (s ?? '').replace(/[\u202f\u00a0]/g, ' ');
const rowOf = (text: string) => nbsp(screen.getByText(text).closest('tr')!.textContent);
const button = (label: string) => within(screen.getByText(label).closest('tr')!).getByRole('button');

const trends: SalesTrends = {
  total_revenue: '45000.00',
  total_sales: 3,
  average_basket: '15000.00',
  series: [],
  by_channel: [
    { channel: 'pos_cashier', count: 2, revenue: '30000.00' },
    { channel: 'kiosque', count: 1, revenue: null },
  ],
  by_payment_method: [
    { method: 'orange_money', count: 2, amount: '30000.00' },
    { method: 'credit_note', count: 1, amount: null },
  ],
  top_products: [],
};

function show(t: Promise<SalesTrends>) {
  calls.trends.mockReturnValue(t);
  render(
    <MemoryRouter>
      <ReportsPage />
    </MemoryRouter>,
  );
}

describe('the reports page', () => {
  it('labels known codes, shows others raw and a missing amount as 0; no product card without products', async () => {
    show(Promise.resolve(trends));
    await screen.findByText('Ventes par canal');
    expect(rowOf('Caisse')).toBe('Caisse2 vente(s)30 000 GNF');
    expect(rowOf('kiosque')).toBe('kiosque1 vente(s)0 GNF');
    expect(rowOf('Orange Money')).toBe('Orange Money230 000 GNF');
    expect(rowOf('credit_note')).toBe('credit_note10 GNF');
    expect(screen.getByTestId('chart')).toBeTruthy(); // drawn even without a day
    expect(screen.queryByText('Top produits (CA)')).toBeNull();
  });

  it('without trends keeps the period and the exports; the period is today in UTC, sent as it stands', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-12-16T23:30:00Z'));
    show(Promise.reject(new Error('hors ligne')));
    calls.file.mockResolvedValue(new Blob(['x']));
    expect((screen.getByLabelText('Du') as HTMLInputElement).value).toBe('2026-12-16');
    expect((screen.getByLabelText('Au') as HTMLInputElement).value).toBe('2026-12-16');

    await act(async () => button('Ventes (CSV)').click());
    fireEvent.change(screen.getByLabelText('Du'), { target: { value: '' } });
    await act(async () => button('Journal comptable (CSV)').click());
    fireEvent.change(screen.getByLabelText('Du'), { target: { value: '2026-12-20' } });
    await act(async () => button('Créances clients (CSV)').click());
    expect(calls.file.mock.calls).toEqual([
      ['/reports/sales.csv', { from: '2026-12-16', to: '2026-12-16' }],
      ['/reports/journal.csv', { from: '', to: '2026-12-16' }],
      ['/reports/credit.csv', undefined],
    ]);
    expect(calls.saved).toEqual(['ventes_2026-12-16_2026-12-16.csv', 'journal__2026-12-16.csv', 'creances.csv']);
    expect(screen.queryByText('Ventes par canal')).toBeNull();
  });

  it('marks the export started last; a failure shows under the title and the next start clears it', async () => {
    show(Promise.resolve(trends));
    let fail!: (e: unknown) => void;
    let finish!: (b: Blob) => void;
    calls.file
      .mockReturnValueOnce(new Promise((_, reject) => (fail = reject)))
      .mockReturnValueOnce(new Promise((resolve) => (finish = resolve)));
    await act(async () => button('Ventes (CSV)').click());
    expect(button('Ventes (CSV)').textContent).toBe('Téléchargement…');
    expect((button('Ventes (CSV)') as HTMLButtonElement).disabled).toBe(true);
    await act(async () => button('Dettes fournisseurs (CSV)').click());
    expect(button('Ventes (CSV)').textContent).toBe('Télécharger');
    expect(button('Dettes fournisseurs (CSV)').textContent).toBe('Téléchargement…');

    await act(async () => fail(new Error('Date de début invalide : AAAA-MM-JJ attendu.')));
    expect(screen.getByRole('alert').textContent).toBe('Date de début invalide : AAAA-MM-JJ attendu.');
    expect(button('Dettes fournisseurs (CSV)').textContent).toBe('Télécharger');
    await act(async () => finish(new Blob(['x'])));
    expect(calls.saved).toEqual(['dettes_fournisseurs.csv']);

    calls.file.mockResolvedValue(new Blob(['x']));
    await act(async () => button('Créances clients (CSV)').click());
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
