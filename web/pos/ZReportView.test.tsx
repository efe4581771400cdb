import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { ZReport } from './records';
import { ZReportView } from './ZReportView';

const nnbsp = (s: string) => s.replace(/[\u202f\u00a0]/g, ' ');

const OPEN: ZReport = {
  sales_count: 0,
  items_sold: 0,
  average_basket: '0.00',
  by_method: {},
  by_channel: {},
  total_sales: '0.00',
  total_discount: '0.00',
  opening_float: '50000.00',
  expected_cash: '50000.00',
  counted_cash: null,
  cash_variance: null,
};

afterEach(cleanup);

describe('Z report', () => {
  it('shows an open session without sales: empty tables, no counted cash', () => {
    const { container, getByTestId } = render(<ZReportView report={OPEN} />);
    const tables = [...container.querySelectorAll('table')].map((t) => t.textContent);
    expect(tables).toEqual(['Aucune', 'Aucun']);
    expect(getByTestId('zreport').textContent).not.toContain('Espèces comptées');
    expect(container.querySelector('[data-testid="cash-variance"]')).toBeNull();
  });

  it('labels known codes, keeps unknown ones, in the order the server sent', () => {
    const report = { ...OPEN, by_method: { orange_money: '12000.00', cash: '3000.00', voucher: '500.00' }, by_channel: { pos_cashier: '15500.00' } };
    const { container } = render(<ZReportView report={report} />);
    const rows = [...container.querySelectorAll('tr')].map((r) => nnbsp(r.textContent ?? ''));
    expect(rows).toEqual(['Orange Money12 000 GNF', 'Espèces3 000 GNF', 'voucher500 GNF', 'Caisse15 500 GNF']);
  });

  it('lists the drawer line by line down to the cash expected, and late offline sales apart', () => {
    const report: ZReport = {
      ...OPEN,
      total_sales: '21000.00',
      refunds: '15000.00',
      returns: '6000.00',
      cash_sales: '21000.00',
      cash_open_sales: '0.00',
      cash_refunds: '15000.00',
      cash_returns: '6000.00',
      cash_other_out: '0.00',
      expected_cash: '50000.00',
      counted_cash: '55000.00',
      cash_variance: '5000.00',
      after_close: { sales_count: 1, total_sales: '5000.00', by_method: { cash: '5000.00' }, cash: '5000.00', expected_cash: '55000.00', cash_variance: '0.00' },
    };
    const { getByTestId } = render(<ZReportView report={report} />);
    const lines = [...getByTestId('zreport-cash').querySelectorAll('dt')].map((dt) => nnbsp(dt.textContent + ' ' + dt.nextElementSibling?.textContent));
    expect(lines).toEqual([
      'Fond de caisse 50 000 GNF',
      'Ventes en espèces + 21 000 GNF',
      'Remboursements en espèces − 15 000 GNF',
      'Retours remboursés en espèces − 6 000 GNF',
      'Espèces attendues 50 000 GNF',
      'Espèces comptées 55 000 GNF',
      'Écart de caisse 5 000 GNF',
    ]);
    const late = getByTestId('zreport-after-close');
    expect(late.textContent).toContain('Ventes hors ligne reçues après la clôture');
    expect(getByTestId('cash-variance-after-close').className).toContain('text-success');
  });

  it.each([
    ['-5000.00', '-5 000 GNF', 'text-danger'],
    ['2500.50', '2 501 GNF', 'text-body'],
    ['0.00', '0 GNF', 'text-success'],
    [null, '0 GNF', 'text-success'],
  ])('colours a variance of %j', (variance, text, tone) => {
    const report = { ...OPEN, counted_cash: '45000.00', cash_variance: variance };
    const { getByTestId } = render(<ZReportView report={report} />);
    const cell = getByTestId('cash-variance');
    expect(nnbsp(cell.textContent ?? '')).toBe(text);
    expect(cell.className).toContain(tone);
  });
});
