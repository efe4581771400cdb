import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { OrderInvoice } from './records';

const calls = vi.hoisted(() => ({ list: vi.fn(), pdf: vi.fn(), open: vi.fn() }));
vi.mock('./api', () => ({ fetchCustomerOrderInvoices: calls.list, fetchOrderInvoicePdf: calls.pdf }));
vi.mock('../core/documents', () => ({ openDocumentBlob: calls.open }));

const { CustomerOrderInvoicesCard } = await import('./CustomerOrderInvoicesCard');

afterEach(cleanup);
beforeEach(() => {
  calls.list.mockReset();
  calls.pdf.mockReset();
  calls.open.mockReset();
});

const invoice: OrderInvoice = {
  id: '31',
  number: 'FAC-0031',
  kind: 'delivery',
  order_id: '8',
  order_reference: 'CMD-0008',
  issued_at: '2026-03-05T10:00:00Z',
  due_date: null,
  total_amount: '1250000.00',
  outstanding: '250000.00',
  payment_status: 'partially_paid',
};
const credit: OrderInvoice = { ...invoice, id: '32', number: 'AV-0002', kind: 'credit_note', order_id: null, total_amount: '50000.00', payment_status: 'credit_note' };

function card() {
  return render(
    <MemoryRouter>
      <CustomerOrderInvoicesCard customerId="7" />
    </MemoryRouter>,
  );
}

const nbsp = (s: string | null) => (s ?? '').replace(/[\u202f\u00a0]/g, ' ');

async function download(number: string) {
  const row = (await screen.findByText(number)).closest('tr')!;
  fireEvent.click(within(row).getByRole('button', { name: 'Actions' }));
  fireEvent.click(screen.getByRole('menuitem', { name: 'Télécharger le PDF' }));
}

describe('order invoices card', () => {
  it('is not shown without invoices, and shows a failed list as its own alert', async () => {
    calls.list.mockResolvedValueOnce([]);
    const empty = card();
    await vi.waitFor(() => expect(calls.list).toHaveBeenCalledWith('7'));
    expect(empty.container.textContent).toBe('');
    cleanup();

    calls.list.mockRejectedValueOnce(new Error('Client introuvable.'));
    card();
    expect(await screen.findByRole('alert')).toBeTruthy();
    expect(screen.getByRole('heading').textContent).toBe('Factures et avoirs de commande (0)');
  });

  it('lists invoices and credit notes with their signs, links and badges', async () => {
    calls.list.mockResolvedValueOnce([invoice, credit]);
    card();
    const cells = async (number: string) => [...(await screen.findByText(number)).closest('tr')!.querySelectorAll('td')].map((td) => nbsp(td.textContent));
    expect((await cells('FAC-0031')).slice(0, 6)).toEqual(['FAC-0031', 'CMD-0008', '05/03/2026', '1 250 000 GNF', '250 000 GNF', 'Partiellement réglée']);
    expect((await cells('AV-0002')).slice(0, 6)).toEqual(['AV-0002', '—', '05/03/2026', '\u2212 50 000 GNF', '—', 'Avoir']);
    expect(screen.getByRole('link', { name: 'CMD-0008' }).getAttribute('href')).toBe('/distribution/orders/8');
  });

  it('opens the PDF, and says so in the card when it cannot be had instead of opening an error', async () => {
    calls.list.mockResolvedValueOnce([invoice]);
    const pdf = new Blob(['%PDF-1.4'], { type: 'application/pdf' });
    calls.pdf.mockResolvedValueOnce(pdf);
    card();
    await download('FAC-0031');
    await vi.waitFor(() => expect(calls.open).toHaveBeenCalledWith(pdf));
    expect(screen.queryByRole('alert')).toBeNull();

    calls.pdf.mockRejectedValueOnce(new Error('Request failed with status code 404'));
    await download('FAC-0031');
    expect((await screen.findByRole('alert')).textContent).toContain("Impossible d'ouvrir le document.");
    expect(calls.open).toHaveBeenCalledTimes(1);
  });
});
