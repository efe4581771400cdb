import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { InvoicingDocument } from './invoicing';

const calls = vi.hoisted(() => ({ get: vi.fn(), post: vi.fn(), patch: vi.fn(), delete: vi.fn(), open: vi.fn() }));
vi.mock('../core/api', async (original) => ({
  ...(await original<typeof import('../core/api')>()),
  api: { get: calls.get, post: calls.post, patch: calls.patch, delete: calls.delete },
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
  store_id: 's1',
  channel: 'pos_agent',
  receipt_number: null,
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
  customer_loyalty_points: null,
  paid_amount: '0.00',
  balance_due: '3000.00',
  has_returns: false,
  payments: [],
  introducer_employee_id: null,
  introducer_third_party_id: null,
  commission_fixed: null,
  commission_rate_pct: null,
  items: [
    {
      id: 'i1',
      variant_id: 'v1',
      is_misc: false,
      label: 'Eau — 1,5 L',
      quantity: 3,
      packaging_id: null,
      unit_price: '1000.00',
      unit_display_price: '1000.00',
      line_total: '3000.00',
      remaining_qty: 3,
    },
  ],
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
let listed: InvoicingDocument[] = [];

function answer(path: string, config?: { params?: Record<string, string> }) {
  const data: Record<string, unknown> = {
    '/stores/': [{ id: 's1', name: 'Magasin Centre' }],
    '/catalogue/products': products,
    '/customers/': customers,
    '/treasury/third-parties': [],
    '/payroll/employees': [{ id: 'e1', name: 'Alpha Bah' }],
    '/tenant/fiscal': { vat_enabled: true, vat_rate: '18.00', invoice_deliver_default: true },
    '/expenses/categories': [],
    '/treasury/accounts': [],
    '/invoicing/documents': listed,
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
  listed = [proforma, invoice];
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

describe('the actions on a saved document', () => {
  const later: InvoicingDocument = {
    ...invoice,
    id: '44',
    invoice_number: 'FA-2026-0003',
    stock_mode: 'on_delivery',
    items: [
      { ...proforma.items[0], id: 'i4', label: 'Eau — 1,5 L', remaining_qty: 3 },
      { ...proforma.items[0], id: 'i5', label: 'Savon', remaining_qty: 0 },
      { ...proforma.items[0], id: 'i6', label: 'Riz', quantity: 2.5, remaining_qty: 1.5 },
    ],
  };

  async function rowAction(number: string, entry: string) {
    const row = (await screen.findByText(number, {}, slow)).closest('tr')!;
    fireEvent.click(within(row).getByRole('button'));
    fireEvent.click(await screen.findByText(entry, {}, slow));
  }
  const listLoads = () => calls.get.mock.calls.filter((c) => c[0] === '/invoicing/documents').length;

  it('hands goods over at the counter from what is left, and keeps the dialog on a refusal', async () => {
    listed = [later];
    page();
    await rowAction('FA-2026-0003', 'Remise au comptoir (sans livreur)');
    const dialog = await screen.findByRole('dialog', {}, slow);
    expect(within(dialog).getByText('Remise au comptoir — FA-2026-0003')).toBeTruthy();
    // Only the lines with something left, each prefilled with it.
    expect(within(dialog).queryByText('Savon')).toBeNull();
    const water = within(dialog).getByLabelText('Remis — Eau — 1,5 L') as HTMLInputElement;
    const rice = within(dialog).getByLabelText('Remis — Riz') as HTMLInputElement;
    expect([water.value, rice.value]).toEqual(['3', '1.5']);

    fireEvent.change(water, { target: { value: '' } });
    fireEvent.change(rice, { target: { value: '0' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Remettre et sortir du stock' }));
    await within(dialog).findByText('Indiquez au moins une quantité remise.', {}, slow);
    expect(calls.post).not.toHaveBeenCalled();

    calls.post.mockRejectedValueOnce(new Error('Quantité supérieure au reste à livrer.'));
    fireEvent.change(water, { target: { value: '5' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Remettre et sortir du stock' }));
    await within(dialog).findByText('Quantité supérieure au reste à livrer.', {}, slow);
    expect(calls.post).toHaveBeenLastCalledWith('/invoicing/documents/44/delivered', {
      lines: [{ sale_item_id: 'i4', quantity: '5' }],
    });
    expect((within(dialog).getByLabelText('Remis — Eau — 1,5 L') as HTMLInputElement).value).toBe('5');

    const loads = listLoads();
    fireEvent.change(water, { target: { value: '2' } });
    fireEvent.change(rice, { target: { value: '1.5' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Remettre et sortir du stock' }));
    await screen.findByText('Remise enregistrée : bon de livraison émis, stock sorti.', {}, slow);
    expect(calls.post).toHaveBeenLastCalledWith('/invoicing/documents/44/delivered', {
      lines: [
        { sale_item_id: 'i4', quantity: '2' },
        { sale_item_id: 'i6', quantity: '1.5' },
      ],
    });
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull(), slow);
    expect(listLoads()).toBe(loads + 1);
  }, 30_000);

  it('marks an invoice whose stock already left as handed over, without a dialog', async () => {
    listed = [{ ...invoice, stock_mode: 'at_checkout' }];
    page();
    await rowAction('FA-2026-0001', 'Remise au comptoir (sans livreur)');
    await screen.findByText('Facture marquée remise au client.', {}, slow);
    expect(calls.post).toHaveBeenCalledWith('/invoicing/documents/42/delivered', {});
    expect(screen.queryByRole('dialog')).toBeNull();
  }, 30_000);

  it.each([
    ['simulated', 'WhatsApp simulé (configurez le numéro dans Administration › WhatsApp).'],
    ['sent', 'Facture envoyée par WhatsApp.'],
  ])('says what became of a WhatsApp sending answered %s', async (status, text) => {
    calls.post.mockResolvedValueOnce({ data: { status } });
    page();
    await rowAction('FA-2026-0001', 'Envoyer par WhatsApp');
    await screen.findByText(text, {}, slow);
    expect(calls.post).toHaveBeenCalledWith('/messaging/whatsapp/sale-invoice/42', {});
  }, 30_000);

  it("reopens a proforma's introducer from the document and clears it with an empty body", async () => {
    listed = [{ ...proforma, introducer_employee_id: 'e1', commission_rate_pct: '7.50' }];
    page();
    await rowAction('PF-2026-0001', "Apporteur de l'affaire (invisible sur la facture)");
    const dialog = await screen.findByRole('dialog', {}, slow);
    expect(within(dialog).getByText('Apporteur — PF-2026-0001')).toBeTruthy();
    expect((within(dialog).getByLabelText('Taux (%)') as HTMLInputElement).value).toBe('7.5');
    expect((within(dialog).getByLabelText('Employé') as HTMLInputElement).value).toContain('Alpha Bah');
    fireEvent.change(within(dialog).getByLabelText('Type'), { target: { value: 'none' } });
    expect(within(dialog).queryByLabelText('Taux (%)')).toBeNull();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Enregistrer' }));
    await screen.findByText('Apporteur enregistré.', {}, slow);
    expect(calls.post).toHaveBeenCalledWith('/invoicing/documents/41/introducer', {});
  }, 30_000);

  it('cancels a proforma only once the browser confirms', async () => {
    const confirm = vi.fn(() => false);
    vi.stubGlobal('confirm', confirm);
    calls.delete.mockResolvedValue({ data: null });
    page();
    await rowAction('PF-2026-0001', 'Annuler la proforma');
    expect(confirm).toHaveBeenCalledWith('Annuler cette proforma ?');
    expect(calls.delete).not.toHaveBeenCalled();
    const loads = listLoads();
    confirm.mockReturnValue(true);
    await rowAction('PF-2026-0001', 'Annuler la proforma');
    await waitFor(() => expect(calls.delete).toHaveBeenCalledWith('/invoicing/documents/41'), slow);
    await waitFor(() => expect(listLoads()).toBe(loads + 1), slow);
  }, 30_000);

  it('offers the transformation into an order for a professional customer only', async () => {
    listed = [proforma, { ...proforma, id: '45', proforma_number: 'PF-2026-0002', customer_id: 'c1' }];
    page();
    const entry = 'Transformer en commande client (livraisons en plusieurs fois)';
    fireEvent.click(within((await screen.findByText('PF-2026-0001', {}, slow)).closest('tr')!).getByRole('button'));
    await screen.findByText('Annuler la proforma', {}, slow);
    expect(screen.queryByText(entry)).toBeNull();
    await rowAction('PF-2026-0002', entry);
    const dialog = await screen.findByRole('dialog', {}, slow);
    expect(within(dialog).getByText('Transformer en commande — PF-2026-0002')).toBeTruthy();
  }, 30_000);
});
