import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { Product } from './records';
import { VariantsCard } from './VariantsCard';
import { testProduct, testVariant } from './testProducts';

afterEach(cleanup);

const product = (count: number): Product =>
  testProduct(
    'p1',
    'Chemise',
    Array.from({ length: count }, (_, i) => testVariant('v' + i, 'T' + i, '5000', '4000')),
  );

function Sheet({ count }: { count: number }) {
  const noop = () => {};
  return (
    <VariantsCard
      product={product(count)}
      busy={false}
      setBusy={noop}
      onProduct={noop}
      onReload={async () => {}}
      onPageError={noop}
      onGrid={noop}
    />
  );
}

describe('the variants table', () => {
  // A grid adds 100 rows at once, drawn a screen first; every row must follow, and a table that
  // shrinks or grows by one must draw exactly its rows.
  it.each([
    [1, 101],
    [101, 3],
    [3, 4],
    [0, 45],
  ])('from %i to %i active variants draws every row under its count', async (before, after) => {
    const { rerender } = render(<Sheet count={before} />);
    await act(async () => rerender(<Sheet count={after} />));
    expect(screen.getAllByTestId('variant-row')).toHaveLength(after);
    expect(screen.getByText(`Variantes (${after})`)).toBeTruthy();
    expect(screen.getAllByTestId('variant-row').at(-1)!.textContent).toContain('T' + (after - 1));
  });
});
