import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Employee, PayrollRun } from './records';
import { EMPTY_DATA, type TabProps } from './page';

const calls = vi.hoisted(() => ({
  fetchRun: vi.fn(),
  payRunItem: vi.fn(),
  payRunRest: vi.fn(),
  fetchPayslipPdf: vi.fn(),
  fetchStores: vi.fn(),
  updateEmployee: vi.fn(),
  open: vi.fn(),
}));
vi.mock('./api', () => calls);
vi.mock('../core/documents', () => ({ openDocumentBlob: calls.open }));

const { RunsTab } = await import('./RunsTab');
const { EmployeeFields } = await import('./EmployeeFields');
const { EmployeeProfileCard } = await import('./EmployeeProfileCard');
const { EMPTY_EMPLOYEE } = await import('./rules');

afterEach(cleanup);
beforeEach(() => Object.values(calls).forEach((f) => f.mockReset()));

const run = (status: string): PayrollRun => ({
  id: '5',
  period: '2026-05',
  status,
  total_net: '1850000.00',
  total_paid: '0.00',
  items: [
    {
      id: '9',
      employee_name: 'Awa Camara',
      base: '2000000.00',
      allowances_total: '200000.00',
      bonuses_total: '50000.00',
      deductions_total: '100000.00',
      advances_deducted: '300000.00',
      net_paid: '1850000.00',
      pay_method: 'orange_money',
      status: 'unpaid',
    },
  ],
});

function runsTab(over: Partial<TabProps> = {}) {
  const props: TabProps = {
    data: { ...EMPTY_DATA, runs: [run('draft')], accounts: [{ id: 'a1', name: 'Caisse' }] },
    busy: false,
    act: vi.fn(async (call: () => Promise<unknown>) => {
      await call();
      return true;
    }),
    fail: vi.fn(),
    ...over,
  };
  render(
    <MemoryRouter>
      <RunsTab {...props} />
    </MemoryRouter>,
  );
  return props;
}

describe('run dialog', () => {
  it('refuses to pay without an account, keeps the account across replies and shows the reply', async () => {
    calls.fetchRun.mockResolvedValue(run('draft'));
    const props = runsTab();
    fireEvent.click(screen.getByRole('button', { name: /Voir le détail/ }));
    await screen.findByText('Cycle de paie — 2026-05');
    expect((screen.getByRole('button', { name: 'Régler tout le reste' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Payer' }));
    expect(props.fail).toHaveBeenCalledWith('Choisir un compte de trésorerie.');
    expect(calls.payRunItem).not.toHaveBeenCalled();

    const paid = run('partially_paid');
    paid.items[0].status = 'paid';
    calls.payRunItem.mockResolvedValue(paid);
    fireEvent.change(screen.getByLabelText('Compte de trésorerie pour les règlements'), { target: { value: 'a1' } });
    fireEvent.click(screen.getByRole('button', { name: 'Payer' }));
    await screen.findByText('payé');
    expect(calls.payRunItem).toHaveBeenCalledWith('5', '9', 'a1');
    expect(props.act).toHaveBeenCalledWith(expect.any(Function), 'Ligne réglée.');
    expect(screen.queryByRole('button', { name: 'Payer' })).toBeNull();
    expect((screen.getByLabelText('Compte de trésorerie pour les règlements') as HTMLSelectElement).value).toBe('a1');
  });

  it('hides "Régler tout le reste" for a paid or cancelled run', async () => {
    for (const status of ['paid', 'cancelled']) {
      calls.fetchRun.mockResolvedValue(run(status));
      runsTab({ data: { ...EMPTY_DATA, runs: [run(status)] } });
      fireEvent.click(screen.getByRole('button', { name: /Voir le détail/ }));
      await screen.findByText('Cycle de paie — 2026-05');
      expect(screen.queryByRole('button', { name: 'Régler tout le reste' })).toBeNull();
      cleanup();
    }
  });

  it('says "Bulletin indisponible." when the payslip fails, and opens it otherwise', async () => {
    calls.fetchRun.mockResolvedValue(run('draft'));
    calls.fetchPayslipPdf.mockRejectedValueOnce(new Error('404'));
    const props = runsTab();
    fireEvent.click(screen.getByRole('button', { name: /Voir le détail/ }));
    fireEvent.click(await screen.findByRole('button', { name: 'Bulletin de paie' }));
    await waitFor(() => expect(props.fail).toHaveBeenCalledWith('Bulletin indisponible.'));
    expect(calls.open).not.toHaveBeenCalled();
    const blob = new Blob(['%PDF']);
    calls.fetchPayslipPdf.mockResolvedValueOnce(blob);
    fireEvent.click(screen.getByRole('button', { name: 'Bulletin de paie' }));
    await waitFor(() => expect(calls.open).toHaveBeenCalledWith(blob));
  });
});

describe('employee forms', () => {
  it('swaps the salary field for the day rate of a day worker', () => {
    const onChange = vi.fn();
    const { rerender } = render(<EmployeeFields prefix="t-" form={EMPTY_EMPLOYEE} onChange={onChange} stores={[]} users={[]} creating />);
    expect(screen.getByLabelText('Salaire de base (GNF)')).toBeTruthy();
    expect(screen.queryByLabelText('Taux journalier (GNF)')).toBeNull();
    rerender(<EmployeeFields prefix="t-" form={{ ...EMPTY_EMPLOYEE, contract_type: 'journalier' }} onChange={onChange} stores={[]} users={[]} creating />);
    expect(screen.getByLabelText('Taux journalier (GNF)')).toBeTruthy();
    expect(screen.queryByLabelText('Salaire de base (GNF)')).toBeNull();
  });

  it('keeps the profile save disabled for a blank name and sends is_active as a boolean', async () => {
    calls.fetchStores.mockResolvedValue([]);
    calls.updateEmployee.mockResolvedValue(undefined);
    const e: Employee = { id: '4', name: 'Awa', contract_type: 'cdi', base_salary: '1000.00', daily_rate: '0.00', pay_method: 'cash', is_active: true, user_id: '8' };
    const onSaved = vi.fn();
    render(<EmployeeProfileCard employee={e} onSaved={onSaved} />);
    expect(screen.getByText('Oui')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Modifier' }));
    const save = screen.getByRole('button', { name: 'Enregistrer' }) as HTMLButtonElement;
    fireEvent.change(screen.getByLabelText('Nom *'), { target: { value: '   ' } });
    expect(save.disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('Nom *'), { target: { value: 'Awa Sylla' } });
    fireEvent.click(screen.getByLabelText('Employé actif'));
    fireEvent.click(save);
    await waitFor(() => expect(onSaved).toHaveBeenCalled());
    const body = calls.updateEmployee.mock.calls[0][1];
    expect(body.is_active).toBe(false);
    expect(body.name).toBe('Awa Sylla');
    expect('user_id' in body).toBe(false);
  });
});
