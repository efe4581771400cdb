import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useState } from 'react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router-dom';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { InvoicingDocument } from './invoicing';

const post = vi.hoisted(() => vi.fn());
vi.mock('../core/api', async (original) => ({
  ...(await original<typeof import('../core/api')>()),
  api: { post },
}));

import { ToOrderModal } from './ToOrderModal';

const doc = { id: '41', proforma_number: 'PF-2026-0001', total_amount: '85000.00' } as InvoicingDocument;

// The page keeps the dialog mounted and opens it on a document, as the invoicing page does.
function Harness() {
  const [open, setOpen] = useState<InvoicingDocument | null>(null);
  const l = useLocation();
  return (
    <>
      <button type="button" onClick={() => setOpen(doc)}>Ouvrir</button>
      <div data-testid="where">{l.pathname}</div>
      <ToOrderModal doc={open} onClose={() => setOpen(null)} />
    </>
  );
}

function page() {
  render(
    <MemoryRouter initialEntries={['/invoicing']}>
      <Routes>
        <Route path="*" element={<Harness />} />
      </Routes>
    </MemoryRouter>,
  );
}

const slow = { timeout: 10_000 };
const nbsp = (s: string | null) => (s ?? '').replace(/[\u202f\u00a0]/g, ' ');

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe('ToOrderModal', () => {
  it('keeps its error and choice from one opening to the next, then goes to the new order', async () => {
    let refuse!: (e: Error) => void;
    post.mockReturnValueOnce(new Promise((_, reject) => (refuse = reject)));
    page();
    fireEvent.click(screen.getByRole('button', { name: 'Ouvrir' }));
    let dialog = await screen.findByRole('dialog', {}, slow);
    expect(within(dialog).getByText('Transformer en commande — PF-2026-0001')).toBeTruthy();
    expect(nbsp(within(dialog).getByText(/Montant :/).textContent)).toBe('Montant : 85 000 GNF');
    expect((within(dialog).getByLabelText(/Réglée au comptant/) as HTMLInputElement).checked).toBe(true);

    fireEvent.click(within(dialog).getByLabelText(/À crédit/));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Créer la commande' }));
    const busy = await within(dialog).findByRole('button', { name: 'Transformation…' }, slow);
    expect((busy as HTMLButtonElement).disabled).toBe(true);
    expect(post).toHaveBeenCalledWith('/invoicing/documents/41/to-order', { on_credit: true });
    refuse(new Error('Cette proforma est déjà devenue une commande.'));
    await within(dialog).findByText('Cette proforma est déjà devenue une commande.', {}, slow);

    fireEvent.click(within(dialog).getByRole('button', { name: 'Annuler' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull(), slow);
    fireEvent.click(screen.getByRole('button', { name: 'Ouvrir' }));
    dialog = await screen.findByRole('dialog', {}, slow);
    expect(within(dialog).getByText('Cette proforma est déjà devenue une commande.')).toBeTruthy();
    expect((within(dialog).getByLabelText(/À crédit/) as HTMLInputElement).checked).toBe(true);

    post.mockResolvedValueOnce({ data: { id: '77' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Créer la commande' }));
    await waitFor(() => expect(screen.getByTestId('where').textContent).toBe('/distribution/orders/77'), slow);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(post).toHaveBeenLastCalledWith('/invoicing/documents/41/to-order', { on_credit: true });
  }, 30_000);
});
