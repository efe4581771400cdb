import { cleanup, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DashboardSummary, SalesTrends } from './records';

const calls = vi.hoisted(() => ({ summary: vi.fn(), trends: vi.fn(), charts: [] as { type: string; series: unknown }[] }));
vi.mock('./api', () => ({ fetchDashboardSummary: calls.summary, fetchSalesTrends: calls.trends }));
vi.mock('./Chart', () => ({
  Chart: (props: { type: string; series: unknown }) => {
    calls.charts.push(props);
    return <div data-testid={'chart-' + props.type} />;
  },
}));

const { DashboardPage } = await import('./DashboardPage');

afterEach(cleanup);
beforeEach(() => {
  calls.summary.mockReset();
  calls.trends.mockReset();
  calls.charts.length = 0;
});

const nbsp = (s: string | null | undefined) => (s ?? '').replace(/[\u202f\u00a0]/g, ' ');
const tile = (label: string) => nbsp(screen.getByText(label).parentElement!.querySelector('h2')!.textContent);

function summary(more: Partial<DashboardSummary> = {}): DashboardSummary {
  return {
    revenue: '1500000.00',
    sales_count: 1234,
    average_basket: '1215.56',
    credit_outstanding: '250000.00',
    estimated_margin: '300000.00',
    estimated_margin_rate: 12.5,
    payments_by_method: [],
    top_products: [],
    by_city: [],
    low_stock_count: 0,
    low_stock: [],
    ...more,
  };
}

const trends: SalesTrends = {
  total_revenue: '4500000.00',
  total_sales: 30,
  average_basket: '150000.00',
  series: [{ date: '2026-12-16', revenue: '1500000.00' }],
  by_channel: [],
  by_payment_method: [],
  top_products: [],
};

function show(s: DashboardSummary, t: Promise<SalesTrends>) {
  calls.summary.mockResolvedValue(s);
  calls.trends.mockReturnValue(t);
  render(
    <MemoryRouter>
      <DashboardPage />
    </MemoryRouter>,
  );
}

describe('the dashboard', () => {
  it('shows the tiles as sent and the empty cards of a quiet day; the window is 30 days', async () => {
    show(summary(), Promise.reject(new Error('tendances')));
    await screen.findByText('Stock faible');
    expect(tile('CA du jour')).toBe('1 500 000 GNF');
    expect(tile('Ventes du jour')).toBe('1234');
    expect(tile('Panier moyen')).toBe('1 216 GNF');
    expect(tile('CA 30 jours')).toBe('-');
    expect(tile('Creances')).toBe('250 000 GNF');
    expect(tile('Marge du jour (est.)')).toBe('300 000 GNF (12.5%)');
    for (const text of ['Aucune donnee de tendance.', "Aucun paiement aujourd'hui.", 'Aucune vente.', 'Aucune alerte de stock.'])
      expect(screen.getByText(text)).toBeTruthy();
    expect(screen.queryByText('Ventes du jour par ville')).toBeNull();
    expect(screen.getByText('Stock faible').nextElementSibling!.textContent).toBe('0');
    expect(calls.charts).toEqual([]);
    const [{ from, to }] = calls.trends.mock.calls[0] as [{ from: string; to: string }];
    expect((Date.parse(to) - Date.parse(from)) / 86_400_000).toBe(29);
  });

  it.each([
    ['one city hides the card', 1, false],
    ['two cities show it', 2, true],
  ])('%s', async (_, count, shown) => {
    const cities = [
      { city: 'Conakry', store_count: 2, sales_count: 14, revenue: '900000.00' },
      { city: 'Kindia', store_count: 1, sales_count: 3, revenue: '60000.00' },
    ].slice(0, count);
    show(summary({ by_city: cities }), Promise.resolve(trends));
    await screen.findByText('Stock faible');
    expect(screen.queryByText('Ventes du jour par ville') !== null).toBe(shown);
    if (shown) expect(nbsp(screen.getByText('Kindia').closest('tr')!.textContent)).toBe('Kindia1360 000 GNF');
  });

  it('draws the three charts with plain numbers once everything is there', async () => {
    show(
      summary({
        payments_by_method: [{ method: 'cash', amount: '1000.50' }],
        top_products: [{ label: 'Ciment — 50 kg', revenue: 250000 }],
        low_stock_count: 7,
        low_stock: [{ product: 'Ciment', variant: '50 kg', quantity: 2.5, threshold: 10 }],
      }),
      Promise.resolve(trends),
    );
    await screen.findByTestId('chart-area');
    expect(tile('CA 30 jours')).toBe('4 500 000 GNF');
    const series = Object.fromEntries(calls.charts.map((c) => [c.type, c.series]));
    expect(series).toEqual({
      area: [{ name: "Chiffre d'affaires", data: [1500000] }],
      donut: [1000.5],
      bar: [{ name: 'CA', data: [250000] }],
    });
    expect(screen.getByText('Stock faible').nextElementSibling!.textContent).toBe('7');
    expect(nbsp(screen.getByText('Ciment').closest('tr')!.textContent)).toBe('Ciment50 kg2,510');
  });

  it('shows the summary failure alone, as the server words it', async () => {
    calls.summary.mockRejectedValue(new Error('Base de données occupée.'));
    calls.trends.mockResolvedValue(trends);
    render(
      <MemoryRouter>
        <DashboardPage />
      </MemoryRouter>,
    );
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toBe('Base de données occupée.');
    expect(screen.queryByText('Tableau de bord')).toBeNull();
  });
});
