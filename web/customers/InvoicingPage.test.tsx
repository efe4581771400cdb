import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { InvoicingDocument } from './invoicing';

const calls = vi.hoisted(() => ({ get: vi.fn(), post: vi.fn(), patch: vi.fn(), open: vi.fn() }));
vi.mock('../core/api', async (original) => ({
  ...(await original<typeof import('../core/api')>()),
  api: { get: calls.get, post: calls.post, patch: calls.patch },
  getAccessToken: () => 'jeton',
}));
vi.mock('../core/documents', () => ({ openDocumentBlob: calls.open }));

import { InvoicingPage } from './InvoicingPage';

const products = [
  {
    id: 'p1',
    name: 'Eau',
    product_type: 'goods',
    variants: [{ id: 'v1', name: '1,5 L', sku: 'EAU', display_price: '1000.00', wholesale_price: '900.00' }],
  },
  { id: 'p2', name: 'Gratuit', product_type: 'goods', variants: [{ id: 'v2', name: 'Std', sku: null, display_price: '0.00' }] },
];
const customers = [
  { id: 'c1', code: 'CL-00001', full_name: 'Boutique Kaba', phone: '620', customer_type: 'b2b', discount_rate: '5' },
  { id: 'c2', code: null, full_name: 'Awa', phone: '621', customer_type: 'retail', discount_rate: '0' },
];
const proforma: InvoicingDocument = {
  id: '41',
  proforma_number: 'PF-2026-0001',
  invoice_number: null,
  status: 'draft',
  customer_id: 'c2',
  customer_name: 'Awa',
  payer_customer_id: null,
  total_amount: '3000.00',
  discount_amount: '0.00',
  vat_applicable: true,
  pricing_mode: 'retail',
  converted_to_order_id: null,
  settlement: 'unpaid',
  payment_state: 'unpaid',
  delivery_state: 'partial',
  delivery_pct: 0,
  state_label: null,
  created_at: '2026-12-16T10:00:00Z',
  stock_mode: 'at_checkout',
  fully_delivered: false,
  verification_url: null,
  items: [{ id: 'i1', variant_id: 'v1', is_misc: false, label: 'Eau — 1,5 L', quantity: '3', unit_price: '1000.00' }],
};
const invoice: InvoicingDocument = {
  ...proforma,
  id: '42',
  proforma_number: null,
  invoice_number: 'FA-2026-0001',
  status: 'paid',
  customer_id: 'c2',
  payer_customer_id: 'c1',
  settlement: 'credit',
  payment_state: 'unpaid',
  state_label: 'Non payée · À livrer',
};

// Quotes of these quantities wait until the test releases them.
let held: Record<string, (() => void) | true> = {};

function answer(path: string, config?: { params?: Record<string, string> }) {
  const data: Record<string, unknown> = {
    '/stores/': [{ id: 's1', name: 'Magasin Centre' }],
    '/catalogue/products': products,
    '/customers/': customers,
    '/treasury/third-parties': [],
    '/payroll/employees': [],
    '/tenant/fiscal': { vat_enabled: true, vat_rate: '18.00', invoice_deliver_default: true },
    '/expenses/categories': [],
    '/treasury/accounts': [],
    '/invoicing/documents': [proforma, invoice],
    '/customers/c1/projects': [],
    '/customers/c2/projects': [],
  };
  if (path === '/pos/price-quote') {
    const p = config!.params!;
    const price = p.pricing_mode === 'wholesale' ? String(900 - Number(p.quantity)) + '.00' : '1000.00';
    const reply = { data: { unit_price: price } };
    if (!held[p.quantity]) return Promise.resolve(reply);
    return new Promise((resolve) => (held[p.quantity] = () => resolve(reply)));
  }
  if (!(path in data)) return Promise.reject(new Error(path));
  return Promise.resolve({ data: data[path] });
}

function Where() {
  const l = useLocation();
  return <div data-testid="where">{l.pathname + l.search}</div>;
}

function page(at = '/invoicing') {
  render(
    <MemoryRouter initialEntries={[at]}>
      <Routes>
        <Route path="/invoicing" element={<><InvoicingPage /><Where /></>} />
      </Routes>
    </MemoryRouter>,
  );
}

// Generous deadlines: a loaded machine answers late, never wrongly.
const slow = { timeout: 10_000 };
const nbsp = (s: string | null) => (s ?? '').replace(/[\u202f\u00a0]/g, ' ');

beforeEach(() => {
  held = {};
  calls.get.mockImplementation(answer);
  calls.post.mockResolvedValue({ data: { id: '43', invoice_number: 'FA-2026-0002' } });
  calls.patch.mockResolvedValue({ data: {} });
  vi.stubGlobal('fetch', vi.fn(async () => new Response(new Blob(['%PDF']), { status: 200 })));
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.clearAllMocks();
});

async function chooseArticle() {
  const input = screen.getByLabelText('Ajouter un article');
  fireEvent.focus(input);
  fireEvent.change(input, { target: { value: 'eau' } });
  fireEvent.click(await screen.findByText('EAU · Eau — 1,5 L', {}, slow));
}

describe('invoicing page', () => {
  it('opens the deep link once the data is there, with the customer and wholesale prices, then drops it', async () => {
    page('/invoicing?new=1&customer=c1');
    await screen.findByText('Nouvelle facturation', { selector: 'h2' }, slow);
    await waitFor(() => expect(screen.getByTestId('where').textContent).toBe('/invoicing'), slow);
    // The b2b customer's rate fills the discount; a variant without a price is not offered.
    expect((screen.getByLabelText('Valeur de la remise') as HTMLInputElement).value).toBe('5');
    await chooseArticle();
    expect(screen.queryByText(/Gratuit/)).toBeNull();
    fireEvent.change(screen.getByLabelText('Qté'), { target: { value: '10' } });
    fireEvent.keyDown(screen.getByLabelText('Qté'), { key: 'Enter' });
    await screen.findByText('Eau — 1,5 L', { exact: false, selector: 'td' }, slow);
    await waitFor(() => expect(nbsp(screen.getByTestId('invoice-totals').textContent)).toContain('Total HT : 8 455 GNF'), slow);
    // 890 × 10 = 8 900, 5 % off = 445, VAT 18 % of 8 455 = 1 521.90, shown to the franc.
    expect(nbsp(screen.getByTestId('invoice-totals').textContent)).toContain('TVA 18 % : 1 522 GNF · TTC : 9 977 GNF');
  }, 30_000);

  it('keeps only the quote of the last quantity typed in wholesale', async () => {
    page('/invoicing?new=1&customer=c1');
    await screen.findByText('Nouvelle facturation', { selector: 'h2' }, slow);
    await chooseArticle();
    fireEvent.click(screen.getByRole('button', { name: 'Ajouter' }));
    const qty = await screen.findByLabelText('Quantité EAU · Eau — 1,5 L', {}, slow);
    held = { '2': true };
    fireEvent.change(qty, { target: { value: '2' } });
    fireEvent.change(qty, { target: { value: '3' } });
    const price = () => (screen.getByLabelText('Prix unitaire EAU · Eau — 1,5 L') as HTMLInputElement).value;
    await waitFor(() => expect(price()).toContain('897'), slow);
    // The quote of 2 answers last: it is dropped.
    await act(async () => {
      (held['2'] as () => void)();
      // Every microtask of the late reply runs before the next task.
      await new Promise((r) => setTimeout(r, 0));
    });
    expect(price()).toContain('897');
  }, 30_000);

  it('saves an edited proforma with its discount and converts one with a deposit, then opens its PDF', async () => {
    page();
    const row = (await screen.findByText('PF-2026-0001', {}, slow)).closest('tr')!;
    fireEvent.click(within(row).getByRole('button'));
    fireEvent.click(await screen.findByText('Modifier la proforma', { selector: '.dropdown-item *, .dropdown-item' }, slow));
    await screen.findByText('Modifier la proforma', { selector: 'h2' }, slow);
    fireEvent.click(screen.getByRole('button', { name: 'Enregistrer' }));
    await waitFor(() => expect(calls.patch).toHaveBeenCalled(), slow);
    expect(calls.patch.mock.calls[0]).toEqual([
      '/invoicing/documents/41',
      {
        lines: [{ variant_id: 'v1', quantity: '3', unit_price: '1000.00' }],
        vat_applicable: true,
        pricing_mode: 'retail',
        customer_id: 'c2',
        discount: { type: 'amount', value: '0', manager_pin: null, reason: null },
      },
    ]);
    expect(calls.post).toHaveBeenCalledWith('/invoicing/documents/41/customer', { customer_id: 'c2', payer_customer_id: null, project_id: null });
    await screen.findByText('Proforma enregistrée.', {}, slow);

    fireEvent.click(within(screen.getByText('PF-2026-0001').closest('tr')!).getByRole('button'));
    fireEvent.click(await screen.findByText('Convertir en facture (encaissée ou à crédit)', {}, slow));
    const dialog = await screen.findByRole('dialog', {}, slow);
    fireEvent.click(within(dialog).getByLabelText('Acompte maintenant, reste à crédit'));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Émettre la facture' }));
    await screen.findByText("Indiquez le montant de l'acompte encaissé.", {}, slow);
    fireEvent.change(within(dialog).getByLabelText('Acompte encaissé'), { target: { value: '1000' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Émettre la facture' }));
    await screen.findByText('Facture FA-2026-0002 émise et livrée (BL émis).', {}, slow);
    expect(calls.post).toHaveBeenLastCalledWith('/invoicing/documents/41/convert', {
      on_credit: true,
      payments: [{ method: 'cash', amount: '1000' }],
      delivered: true,
    });
    await waitFor(() => expect(calls.open).toHaveBeenCalled(), slow);
    expect(vi.mocked(fetch).mock.calls[0]).toEqual([
      '/api/v1/invoicing/documents/43/invoice.pdf',
      { headers: { Authorization: 'Bearer jeton' } },
    ]);
  }, 30_000);

  it("points the invoice's repayment at its payer", async () => {
    page();
    const row = (await screen.findByText('FA-2026-0001', {}, slow)).closest('tr')!;
    fireEvent.click(within(row).getByRole('button'));
    const link = await screen.findByText('Régler cette facture', {}, slow);
    expect(link.closest('a')!.getAttribute('href')).toBe('/customers/c1?pay=sale:42');
    expect(screen.queryByText('Proforma (PDF)')).toBeNull();
  }, 30_000);

  it('pays a direct invoice at once by the amount its dialog shows, VAT included', async () => {
    page('/invoicing?new=1');
    await screen.findByText('Nouvelle facturation', { selector: 'h2' }, slow);
    fireEvent.click(screen.getByRole('button', { name: /Facture directe/ }));
    await chooseArticle();
    fireEvent.click(screen.getByRole('button', { name: 'Ajouter' }));
    await screen.findByLabelText('Quantité EAU · Eau — 1,5 L', {}, slow);
    fireEvent.click(screen.getByRole('button', { name: 'Émettre la facture…' }));
    const dialog = await screen.findByRole('dialog', {}, slow);
    expect(nbsp(within(dialog).getByText(/Montant :/).textContent)).toBe('Montant : 1 180 GNF');
    fireEvent.change(within(dialog).getByLabelText('Mode de paiement'), { target: { value: 'orange_money' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Émettre la facture' }));
    await screen.findByText('Facture émise et livrée (BL émis).', {}, slow);
    const body = calls.post.mock.calls.find((c) => c[0] === '/invoicing/documents')![1];
    expect(body.payments).toEqual([{ method: 'orange_money', amount: '1180.00' }]);
    expect(body.mode).toBe('invoice');
    expect(body.discount).toBeUndefined();
  }, 30_000);
});
