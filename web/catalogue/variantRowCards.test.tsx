import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Packaging, PriceTier } from './records';
import { testVariant } from './testProducts';

const calls = vi.hoisted(() => ({ packagings: vi.fn(), savePackagings: vi.fn(), tiers: vi.fn(), saveTiers: vi.fn() }));
vi.mock('./api', () => ({
  fetchPackagings: calls.packagings,
  replacePackagings: calls.savePackagings,
  fetchTiers: calls.tiers,
  replaceTiers: calls.saveTiers,
}));

const { PackagingsCard } = await import('./PackagingsCard');
const { WholesaleTiersCard } = await import('./WholesaleTiersCard');

afterEach(cleanup);
beforeEach(() => {
  for (const f of Object.values(calls)) f.mockReset();
});

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: Error) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

const variants = [testVariant('7', 'Standard', '10000', '8000')];
const pallet: Packaging = {
  id: '1',
  name: 'Palette',
  unit_label: 'palette',
  factor: '50',
  is_base: false,
  barcode: null,
  display_price: null,
  floor_price: null,
  cost_price: null,
};
const tier: PriceTier = { min_quantity: 10, unit_price: '9500' };

// Each card: what it fetches, one row the server holds, and its own words.
const cards = [
  {
    name: 'packagings',
    fetch: calls.packagings,
    held: [pallet],
    render: () => render(<PackagingsCard variants={variants} stockUnit="piece" />),
    add: 'Ajouter un conditionnement',
    rowId: 'packaging-row',
  },
  {
    name: 'wholesale tiers',
    fetch: calls.tiers,
    held: [tier],
    render: () => render(<WholesaleTiersCard variants={variants} />),
    add: 'Ajouter un palier',
    rowId: 'tier-row',
  },
] as const;

const button = (name: string) => screen.getByRole('button', { name: new RegExp(name) }) as HTMLButtonElement;

describe.each(cards)('the $name card while its list loads', (card) => {
  it('says it is loading, adds and saves nothing, then shows what the server holds', async () => {
    const list = deferred<unknown[]>();
    card.fetch.mockReturnValueOnce(list.promise);
    card.render();
    expect(screen.getByRole('status').textContent).toBe('Chargement…');
    expect(screen.queryByText(/^Aucun/)).toBeNull();
    expect([button(card.add).disabled, button('Enregistrer').disabled]).toEqual([true, true]);
    fireEvent.click(button(card.add));
    await act(async () => list.resolve([...card.held]));
    expect(screen.queryByRole('status')).toBeNull();
    expect(screen.getAllByTestId(card.rowId)).toHaveLength(1);
    expect([button(card.add).disabled, button('Enregistrer').disabled]).toEqual([false, false]);
    // A row added once the list is in stays beside it.
    fireEvent.click(button(card.add));
    expect(screen.getAllByTestId(card.rowId)).toHaveLength(2);
  });

  it('after a failed load says why and still saves nothing over the list it could not read', async () => {
    const list = deferred<unknown[]>();
    card.fetch.mockReturnValueOnce(list.promise);
    card.render();
    await act(async () => list.reject(new Error('Réseau indisponible')));
    expect(screen.getByText('Réseau indisponible')).toBeTruthy();
    expect(screen.queryByRole('status')).toBeNull();
    expect([button(card.add).disabled, button('Enregistrer').disabled]).toEqual([true, true]);
  });
});
