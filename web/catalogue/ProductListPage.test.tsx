import { act, cleanup, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fetchProducts } from './api';
import type { Product } from './records';
import { testProduct, testVariant } from './testProducts';

vi.mock('./api', () => ({ fetchProducts: vi.fn(), deleteProduct: vi.fn() }));

const product = (id: string, name: string): Product => testProduct(id, name, [testVariant(id + '-v', 'Standard', '5000', '4000')]);

const LIST = [product('1', 'Riz parfumé 25 kg'), product('2', 'Huile de palme 5 L')];

// A fresh early start and page each time: the start is kept per module.
async function modules() {
  vi.resetModules();
  const early = await import('./early');
  const { ProductListPage } = await import('./ProductListPage');
  return { startProductList: early.startProductList, ProductListPage };
}

const rowNames = () => screen.queryAllByText(/Riz parfumé|Huile de palme/).map((e) => e.textContent);

beforeEach(() => {
  sessionStorage.clear();
  vi.mocked(fetchProducts).mockReset();
});
afterEach(cleanup);

describe('the product list and the list asked on the way in', () => {
  it('draws a list already in with the page itself, without asking it again', async () => {
    vi.mocked(fetchProducts).mockResolvedValue(LIST);
    const { startProductList, ProductListPage } = await modules();
    startProductList();
    await act(async () => {});
    render(
      <MemoryRouter>
        <ProductListPage />
      </MemoryRouter>,
    );
    // No wait: the rows are there once the page's first commit is done.
    expect(rowNames()).toEqual(['Riz parfumé 25 kg', 'Huile de palme 5 L']);
    expect(screen.getByText('Catalogue (2)')).toBeTruthy();
    expect(fetchProducts).toHaveBeenCalledTimes(1);
  });

  it('draws a list still in transfer once it comes, still asked once', async () => {
    let arrive: (list: Product[]) => void = () => {};
    vi.mocked(fetchProducts).mockReturnValue(new Promise((resolve) => (arrive = resolve)));
    const { startProductList, ProductListPage } = await modules();
    startProductList();
    render(
      <MemoryRouter>
        <ProductListPage />
      </MemoryRouter>,
    );
    expect(rowNames()).toEqual([]);
    await act(async () => arrive(LIST));
    expect(rowNames()).toEqual(['Riz parfumé 25 kg', 'Huile de palme 5 L']);
    expect(fetchProducts).toHaveBeenCalledTimes(1);
  });
});
