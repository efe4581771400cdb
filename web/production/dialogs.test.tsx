import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { CompletionDialog } from './CompletionDialog';
import type { Batch, Bom, ProductionOrder } from './records';
import { ShareDialog } from './ShareDialog';

afterEach(cleanup);

const recipe: Bom = {
  id: 'b1',
  name: 'Pain',
  output_variant_id: 'out',
  output_label: 'Pain — Standard',
  output_quantity: 10,
  components: [
    { variant_id: 'flour', label: 'Farine — Standard', quantity: 5 },
    { variant_id: 'salt', label: 'Sel — Standard', quantity: 0.1 },
  ],
  by_products: [{ variant_id: 'bran', label: 'Son — Standard', quantity: 1, note: null }],
  next_bom_id: null,
  labor_cost: '0.00',
  overhead_cost: '0.00',
  shelf_life_days: null,
};

const order: ProductionOrder = {
  id: 'o1',
  reference: 'OF-2026-0001',
  bom_id: 'b1',
  store_id: 's1',
  planned_quantity: 25,
  produced_quantity: null,
  unit_cost: null,
  total_cost: null,
  batch: null,
  parent_order_id: null,
  status: 'draft',
};

describe('the completion dialog', () => {
  function open() {
    const onSubmit = vi.fn();
    const onError = vi.fn();
    render(<CompletionDialog order={order} recipe={recipe} busy={false} error="" onError={onError} onClose={() => undefined} onSubmit={onSubmit} />);
    return { onSubmit, onError, field: (name: string) => screen.getByLabelText(name) as HTMLInputElement };
  }

  it('fills the recipe for the planned quantity and sends only the corrected line', () => {
    const { onSubmit, field } = open();
    expect(field('Quantité consommée — Farine — Standard').value).toBe('12.5');
    expect(field('Quantité consommée — Sel — Standard').value).toBe('0.25');
    expect(field('Quantité obtenue — Son — Standard').value).toBe('2.5');
    fireEvent.change(field('Quantité consommée — Farine — Standard'), { target: { value: '13' } });
    fireEvent.click(screen.getByRole('button', { name: 'Enregistrer la fabrication' }));
    expect(onSubmit).toHaveBeenCalledWith({
      produced_quantity: '25',
      consumptions: [{ variant_id: 'flour', quantity: '13' }],
      by_products: [],
    });
  });

  it('refills every line when the quantity made changes, and refuses one not above 0', () => {
    const { onSubmit, onError, field } = open();
    fireEvent.change(field('Quantité consommée — Farine — Standard'), { target: { value: '99' } });
    fireEvent.change(field('Quantité produite'), { target: { value: '10' } });
    expect(field('Quantité consommée — Farine — Standard').value).toBe('5');
    fireEvent.change(field('Quantité produite'), { target: { value: '' } });
    expect(field('Quantité consommée — Farine — Standard').value).toBe('');
    expect(screen.getAllByText('—').length).toBeGreaterThanOrEqual(3);
    fireEvent.click(screen.getByRole('button', { name: 'Enregistrer la fabrication' }));
    expect(onError).toHaveBeenCalledWith('La quantité produite doit être positive.');
    expect(onSubmit).not.toHaveBeenCalled();
  });
});

describe('the share dialog', () => {
  const batch: Batch = {
    id: 't1',
    batch_code: 'LOT-260310-001',
    variant_id: 'out',
    store_id: 's1',
    quantity: 100,
    secondary_quantity: 20,
    expiry_date: null,
    created_at: '2026-03-10T08:00:00Z',
  };
  const employees = [
    { id: 'e1', name: 'Mariama Sow', is_active: true },
    { id: 'e2', name: 'Fanta Camara', is_active: false },
  ];
  const dialog = (loaded: boolean, rows = [{ employee_id: 'e1', quantity: '130' }]) =>
    render(
      <ShareDialog
        batch={batch}
        rows={rows}
        loaded={loaded}
        employees={employees}
        saving={false}
        error=""
        onError={() => undefined}
        onChange={() => undefined}
        onClose={() => undefined}
        onSave={() => undefined}
      />,
    );

  it('keeps "Enregistrer" off until the shares are read, so that a failed read never clears them', () => {
    dialog(false, []);
    expect((screen.getByRole('button', { name: 'Enregistrer' }) as HTMLButtonElement).disabled).toBe(true);
    cleanup();
    dialog(true);
    expect((screen.getByRole('button', { name: 'Enregistrer' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('counts against finished units and by-products, shows an excess, and offers active employees only', () => {
    dialog(true);
    expect(screen.getByText(/^Répartit les 120 articles du lot \(100 produit fini \+ 20 co-produit\(s\)\)/)).toBeTruthy();
    const sum = screen.getByTestId('share-sum');
    expect(sum.textContent).toBe('Réparti : 130 / 120 — dépasse les articles du lot');
    expect(sum.className).toContain('text-danger');
    const options = [...(screen.getByLabelText('Employée') as HTMLSelectElement).options].map((o) => o.text);
    expect(options).toEqual(['— choisir —', 'Mariama Sow']);
  });
});
