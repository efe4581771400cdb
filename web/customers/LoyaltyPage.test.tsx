import { cleanup, render, screen, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Customer } from './records';

const calls = vi.hoisted(() => ({ customers: vi.fn(), settings: vi.fn() }));
vi.mock('./api', () => ({ fetchCustomers: calls.customers, fetchLoyaltySettings: calls.settings }));

const { LoyaltyPage } = await import('./LoyaltyPage');

afterEach(cleanup);
beforeEach(() => {
  calls.customers.mockReset();
  calls.settings.mockReset();
});

function customer(id: string, points: number, more: Partial<Customer> = {}): Customer {
  return {
    id,
    code: null,
    full_name: 'Client ' + id,
    contact_name: null,
    phone: '62000000' + id,
    email: null,
    address: null,
    customer_type: 'retail',
    discount_rate: '0',
    credit_limit: '0.00',
    credit_balance: '0.00',
    credit_available: '0.00',
    payment_terms_days: 0,
    whatsapp_opt_in: false,
    is_active: true,
    recruited_by_employee_id: null,
    notes: null,
    loyalty_points: points,
    ...more,
  };
}

const nbsp = (s: string | null) => (s ?? '').replace(/[\u202f\u00a0]/g, ' ');
const tile = (label: string) => nbsp(screen.getByText(label).nextElementSibling!.textContent);

describe('loyal customers page', () => {
  it.each([
    {
      name: 'customers without points are neither listed nor counted',
      rows: [customer('1', 0), customer('2', 12, { code: 'CL-00002' }), customer('3', 3)],
      pointValue: '50.00',
      tiles: ['2', '15', '750 GNF'],
      listed: [['CL-00002', 'Client 2', '620000002', '12', '600 GNF'], ['—', 'Client 3', '620000003', '3', '150 GNF']],
    },
    {
      name: "the company's point value, with hundredths kept until the whole franc shown, prices every row",
      rows: [customer('4', 7), customer('5', 0)],
      pointValue: '75.50',
      tiles: ['1', '7', '529 GNF'],
      listed: [['—', 'Client 4', '620000004', '7', '529 GNF']],
    },
    { name: 'nobody with points', rows: [customer('6', 0)], pointValue: '50.00', tiles: ['0', '0', '0 GNF'], listed: [] },
  ])('$name', async ({ rows, pointValue, tiles, listed }) => {
    calls.customers.mockResolvedValue(rows);
    calls.settings.mockResolvedValue({ point_value_gnf: pointValue });
    render(
      <MemoryRouter>
        <LoyaltyPage />
      </MemoryRouter>,
    );
    await screen.findByText(`Clients fidélisés (${listed.length})`);
    expect(['Clients fidélisés', 'Points en circulation', 'Valeur en circulation'].map(tile)).toEqual(tiles);
    const body = screen.getByRole('table').querySelector('tbody')!;
    if (listed.length === 0) {
      expect(await within(body).findByText("Aucun client n'a encore de points de fidélité.")).toBeTruthy();
      return;
    }
    const cells = [...body.querySelectorAll('tr')].map((tr) =>
      [...tr.querySelectorAll('td')].slice(0, 5).map((td) => nbsp(td.textContent)),
    );
    expect(cells).toEqual(listed);
  });

  it('a failed call shows its error, no rows and tiles at 0', async () => {
    calls.customers.mockResolvedValue([customer('1', 40)]);
    calls.settings.mockRejectedValue(new Error('Serveur indisponible'));
    render(
      <MemoryRouter>
        <LoyaltyPage />
      </MemoryRouter>,
    );
    expect((await screen.findByRole('alert')).textContent).toContain('Serveur indisponible');
    expect(screen.getByText('Clients fidélisés (0)')).toBeTruthy();
    expect(['Clients fidélisés', 'Points en circulation', 'Valeur en circulation'].map(tile)).toEqual(['0', '0', '0 GNF']);
  });
});
