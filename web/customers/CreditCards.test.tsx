import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { FIRST_ROWS, MORE_ROWS } from '../core/inSteps';
import { EMPTY_REPAYMENT } from './credit';
import { LedgerCard, RepaymentCard } from './CreditCards';
import type { CustomerLedgerEntry, SettlementDocument } from './records';

afterEach(cleanup);

// Newest first, as the server sends them: each adjustment adds 1 to the balance before it.
function ledger(n: number): CustomerLedgerEntry[] {
  return Array.from({ length: n }, (_, i) => ({
    id: String(n - i),
    created_at: '2026-12-01T10:00:00Z',
    entry_type: 'adjustment',
    note: 'Reprise ' + (n - i),
    amount: '1',
    balance_after: String(n - i),
    sale_id: null,
    sales_order_id: null,
    sales_order_invoice_id: null,
  }));
}

function documents(n: number): SettlementDocument[] {
  return Array.from({ length: n }, (_, i) => ({
    key: 'sale:' + (i + 1),
    number: 'F-' + String(i + 1).padStart(4, '0'),
    issued_at: '2026-11-' + String(1 + (i % 28)).padStart(2, '0') + 'T09:00:00Z',
    due_date: null,
    outstanding: '1000',
    sale_id: String(i + 1),
    sales_order_id: null,
    sales_order_invoice_id: null,
  }));
}

const notes = () => [...document.querySelectorAll('[data-testid="credit-ledger"] tbody tr')].map((tr) => tr.children[2].textContent);

describe('long credit lists', () => {
  it('draws the ledger in steps, ending with every entry in order and each amount from the entry after it', async () => {
    // Three steps: the first rows, a full step, and what is left.
    const entries = ledger(FIRST_ROWS + MORE_ROWS + 17);
    render(<LedgerCard entries={entries} documents={[]} onStatement={vi.fn()} />);
    expect(notes()).toHaveLength(FIRST_ROWS);
    await waitFor(() => expect(notes()).toHaveLength(entries.length), { timeout: 20_000 });
    expect(notes()).toEqual(entries.map((e) => e.note));
    // The last row of the first step and the one after it show the change each adjustment made.
    const amounts = [...document.querySelectorAll('[data-testid="credit-ledger"] tbody tr')].map((tr) => tr.children[3].textContent);
    expect(amounts.slice(FIRST_ROWS - 1, FIRST_ROWS + 1)).toEqual(['+1 GNF', '+1 GNF']);
    expect(amounts.at(-1)).toBe('+1 GNF');
  });

  it("draws the newest page without the entry that only lends its balance, then the whole ledger", async () => {
    const whole = ledger(FIRST_ROWS + 200);
    const page = whole.slice(0, FIRST_ROWS + 1);
    const amounts = () => [...document.querySelectorAll('[data-testid="credit-ledger"] tbody tr')].map((tr) => tr.children[3].textContent);
    const { rerender } = render(<LedgerCard entries={page} partial documents={[]} onStatement={vi.fn()} />);
    expect(notes()).toEqual(page.slice(0, FIRST_ROWS).map((e) => e.note));
    expect(new Set(amounts())).toEqual(new Set(['+1 GNF']));
    rerender(<LedgerCard entries={whole} documents={[]} onStatement={vi.fn()} />);
    await waitFor(() => expect(notes()).toHaveLength(whole.length), { timeout: 20_000 });
    expect(notes()).toEqual(whole.map((e) => e.note));
    expect(new Set(amounts())).toEqual(new Set(['+1 GNF']));
  });

  it.each([
    [true, 'Chargement…', 'Aucun mouvement de crédit.'],
    [false, 'Aucun mouvement de crédit.', 'Chargement…'],
  ])('an empty ledger, partial %s, says %s', (partial, shown, absent) => {
    render(<LedgerCard entries={[]} partial={partial} documents={[]} onStatement={vi.fn()} />);
    expect(screen.getByText(shown)).toBeTruthy();
    expect(screen.queryByText(absent)).toBeNull();
  });

  it('ticks every payable document, drawn or not yet, and draws them all in the end', async () => {
    const payable = documents(FIRST_ROWS + 50);
    const onTicks = vi.fn();
    render(
      <RepaymentCard
        payable={payable}
        accounts={[]}
        projects={[]}
        fields={EMPTY_REPAYMENT}
        ticks={[]}
        busy={false}
        onFields={vi.fn()}
        onTicks={onTicks}
        onSubmit={vi.fn()}
      />,
    );
    const boxes = () => screen.getByTestId('invoices-to-pay').querySelectorAll('input[type="checkbox"]');
    expect(boxes()).toHaveLength(FIRST_ROWS);
    fireEvent.click(screen.getByRole('button', { name: 'Tout cocher' }));
    expect(onTicks.mock.calls[0][0]).toHaveLength(payable.length);
    await waitFor(() => expect(boxes()).toHaveLength(payable.length), { timeout: 20_000 });
    expect(screen.getByText('F-' + String(payable.length).padStart(4, '0'))).toBeTruthy();
  });
});
