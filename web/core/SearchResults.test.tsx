import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { SearchResults, type CustomerHit, type ProductSearchHit } from './GlobalSearch';

afterEach(cleanup);

const PRODUCTS: ProductSearchHit[] = [
  { id: '3', name: 'Riz parfumé 25 kg', category: 'Céréales' },
  { id: '8', name: 'Riz brisé', category: '' },
];
const CUSTOMERS: CustomerHit[] = [{ id: '12', full_name: 'Mariama Sow', phone: '+224622112233' }];

function lines(props: Partial<Parameters<typeof SearchResults>[0]> = {}) {
  const onChoose = vi.fn();
  render(<SearchResults query="riz" waiting={false} products={[]} customers={[]} onChoose={onChoose} {...props} />);
  const box = screen.getByTestId('global-search-results');
  return { text: Array.from(box.children).map((c) => c.textContent), onChoose };
}

describe('SearchResults', () => {
  it('shows the products, then the customers, each hit leading to its page', () => {
    const { text, onChoose } = lines({ products: PRODUCTS, customers: CUSTOMERS });
    expect(text).toEqual(['Produits', 'Riz parfumé 25 kg — Céréales', 'Riz brisé', 'Clients', 'Mariama Sow — +224622112233']);
    fireEvent.click(screen.getByText('Riz brisé'));
    fireEvent.click(screen.getByText('Mariama Sow'));
    expect(onChoose.mock.calls).toEqual([['/products/8'], ['/customers/12']]);
  });

  it.each([
    ['waiting', { waiting: true, customers: CUSTOMERS }, ['Recherche...']],
    ['no hit at all', {}, ['Aucun résultat pour « riz ».']],
    ['customers only', { customers: CUSTOMERS }, ['Clients', 'Mariama Sow — +224622112233']],
  ])('%s', (_, props, expected) => {
    expect(lines(props).text).toEqual(expected);
  });
});
