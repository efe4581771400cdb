import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { moneyText } from '../core/money';
import { LoyaltyCard } from './LoyaltyCard';
import type { LoyaltyAccount, LoyaltyEntry } from './records';

afterEach(cleanup);

const nbsp = (s: string | null) => (s ?? '').replace(/[\u202f\u00a0]/g, ' ');

function history(n: number): LoyaltyEntry[] {
  // Newest first: the first movement used 20 points, the second earned 30.
  const kinds: [string, number][] = [['redeem', -20], ['earn', 30], ['adjustment', -5], ['bonus', 2]];
  return Array.from({ length: n }, (_, i) => {
    const [entry_type, points] = kinds[i % kinds.length];
    return { id: String(100 - i), entry_type, points, balance_after: 200 - i };
  });
}

const account = (points: number, entries: LoyaltyEntry[] = []): LoyaltyAccount => ({
  loyalty_points: points,
  value_gnf: moneyText(BigInt(points) * 5000n),
  history: entries,
});

describe('loyalty tab', () => {
  it('shows 8 movements of 12, each with its badge and "+" only before points earned', () => {
    render(<LoyaltyCard account={account(180, history(12))} busy={false} onRedeem={vi.fn()} />);
    expect(nbsp(screen.getByText(/de remise disponible/).textContent)).toBe('points · 9 000 GNF de remise disponible');
    const rows = [...document.querySelectorAll('tbody tr')].map((tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent));
    expect(rows).toHaveLength(8);
    expect(rows.slice(0, 4)).toEqual([
      ['Points utilisés', '-20', '200'],
      ['Points gagnés', '+30', '199'],
      ['Ajustement', '-5', '198'],
      ['bonus', '+2', '197'],
    ]);
    expect(screen.getAllByText('bonus')[0].className).toBe('badge bg-secondary-subtle text-secondary');
    expect(screen.getAllByText('Points gagnés')[0].className).toBe('badge bg-success-subtle text-success');
  });

  it('offers no exchange without points, and bounds the input to what is held', () => {
    const { unmount } = render(<LoyaltyCard account={account(0)} busy={false} onRedeem={vi.fn()} />);
    expect(screen.getByTestId('loyalty-points').textContent).toBe('0');
    expect(screen.queryByLabelText('Utiliser des points')).toBeNull();
    expect(document.querySelector('table')).toBeNull();
    unmount();
    render(<LoyaltyCard account={account(25)} busy={true} onRedeem={vi.fn()} />);
    const input = screen.getByLabelText('Utiliser des points') as HTMLInputElement;
    expect([input.min, input.max, input.step, input.required]).toEqual(['1', '25', '1', true]);
    expect((screen.getByRole('button', { name: 'Échanger' }) as HTMLButtonElement).disabled).toBe(true);
    for (const [typed, valid] of [['0', false], ['26', false], ['2.5', false], ['25', true], ['1', true]] as const) {
      fireEvent.change(input, { target: { value: typed } });
      expect(input.checkValidity()).toBe(valid);
    }
  });

  it('sends the points as a number, empties the input on success and keeps it on a refusal', async () => {
    const onRedeem = vi.fn(async () => false);
    render(<LoyaltyCard account={account(25)} busy={false} onRedeem={onRedeem} />);
    const input = screen.getByLabelText('Utiliser des points') as HTMLInputElement;
    fireEvent.change(input, { target: { value: '10' } });
    fireEvent.click(screen.getByRole('button', { name: 'Échanger' }));
    await waitFor(() => expect(onRedeem).toHaveBeenCalledWith(10));
    expect(input.value).toBe('10');
    onRedeem.mockResolvedValueOnce(true);
    fireEvent.click(screen.getByRole('button', { name: 'Échanger' }));
    await waitFor(() => expect(input.value).toBe(''));
  });
});
