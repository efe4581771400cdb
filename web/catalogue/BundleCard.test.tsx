import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Product } from './records';
import { testProduct, testVariant } from './testProducts';

const calls = vi.hoisted(() => ({ products: vi.fn(), items: vi.fn(), add: vi.fn(), remove: vi.fn() }));
vi.mock('./api', () => ({
  fetchProducts: calls.products,
  fetchBundleItems: calls.items,
  addBundleItem: calls.add,
  removeBundleItem: calls.remove,
}));

const { BundleCard } = await import('./BundleCard');

afterEach(cleanup);
beforeEach(() => {
  for (const f of Object.values(calls)) f.mockReset();
  calls.items.mockResolvedValue([]);
});

const product = (id: string, name: string): Product => testProduct(id, name, [testVariant(id + '.1', 'Standard', '1500', '1000')]);

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

const search = () => screen.getByLabelText('Rechercher un produit');
const shown = () => screen.queryAllByRole('button').filter((b) => b.className.includes('list-group-item')).map((b) => (b.textContent ?? '').replace(/[\u00a0\u202f]/g, ' '));

describe('the pack card', () => {
  it('loads nothing while collapsed, then its components on each expansion', async () => {
    render(<BundleCard variantId="9" label="Coffret — Standard" isBundle={false} />);
    expect(screen.getByText("Cette variante n'est pas un pack.")).toBeTruthy();
    expect(calls.items).not.toHaveBeenCalled();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /Configurer en pack/ })));
    expect(calls.items).toHaveBeenCalledTimes(1);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /Réduire/ })));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /Configurer en pack/ })));
    expect(calls.items).toHaveBeenCalledTimes(2);
  });

  it('fetches the catalogue once per expansion and never shows a superseded text’s results', async () => {
    const first = deferred<Product[]>();
    calls.products.mockReturnValueOnce(first.promise);
    render(<BundleCard variantId="9" label="Coffret — Standard" isBundle />);
    await act(async () => undefined);
    fireEvent.change(search(), { target: { value: 'y' } });
    expect(calls.products).not.toHaveBeenCalled();
    fireEvent.change(search(), { target: { value: 'yo' } });
    fireEvent.change(search(), { target: { value: 'ya' } });
    await act(async () => first.resolve([product('1', 'Yoghourt'), product('2', 'Yaourt'), product('3', 'Maya')]));
    expect(shown()).toEqual(['Yaourt— Standard1 500 GNF', 'Maya— Standard1 500 GNF']);
    // Once the catalogue is in, the keystroke itself draws its results.
    fireEvent.change(search(), { target: { value: 'yog' } });
    expect(shown()).toEqual(['Yoghourt— Standard1 500 GNF']);
    await act(async () => undefined);
    expect(shown()).toHaveLength(1);
    expect(calls.products).toHaveBeenCalledTimes(1);

    // Another expansion asks again.
    calls.products.mockResolvedValueOnce([product('4', 'Yaourt grec')]);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /Réduire/ })));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /Voir composition/ })));
    fireEvent.change(search(), { target: { value: 'yaourt' } });
    await act(async () => undefined);
    expect(calls.products).toHaveBeenCalledTimes(2);
    expect(shown()).toHaveLength(1);
  });
});
