import { describe, expect, it } from 'vitest';
import { advanceStatusBadge, bonusSourceLabel, choiceLabel, CONTRACTS, payslipRunStatusLabel, runStatusBadge, type Employee, type PayRubric } from './records';
import {
  EMPTY_EMPLOYEE,
  afterCreation,
  dayWorkersForAttendance,
  editFormOf,
  employeeBody,
  employeeEditBody,
  linkableUsers,
  payText,
  profileBody,
  profileFormOf,
  rubricAmountText,
  rubricsToOffer,
} from './rules';

const employee = (over: Partial<Employee>): Employee => ({
  id: '1',
  name: 'Awa',
  contract_type: 'cdi',
  base_salary: '2000000.00',
  daily_rate: '0.00',
  pay_method: 'cash',
  is_active: true,
  ...over,
});

const spaced = (s: string) => s.replace(/[\u202f\u00a0]/g, ' ');

describe('employee bodies', () => {
  it('trims the texts, sends nulls for empty ones and both pay figures, "0" when empty', () => {
    const body = employeeBody({ ...EMPTY_EMPLOYEE, name: '  Awa ', matricule: ' ', contract_type: 'journalier', daily_rate: '50000', store_id: '3' });
    expect(body).toEqual({
      name: 'Awa',
      matricule: null,
      role_label: null,
      phone: null,
      contract_type: 'journalier',
      cnss_number: null,
      base_salary: '0',
      daily_rate: '50000',
      pay_method: 'cash',
      pay_details: null,
      store_id: '3',
      user_id: null,
    });
    expect(afterCreation({ ...EMPTY_EMPLOYEE, name: 'Awa', contract_type: 'cdd', pay_method: 'bank', store_id: '3', phone: '6' })).toEqual({
      ...EMPTY_EMPLOYEE,
      contract_type: 'cdd',
      pay_method: 'bank',
      store_id: '3',
    });
  });

  it('sends is_active as a boolean from both edit forms', () => {
    const e = employee({ is_active: false, phone: null });
    expect(employeeEditBody(editFormOf(e, [])).is_active).toBe(false);
    const profile = profileBody({ ...profileFormOf(e), is_active: true, base_salary: '' });
    expect(profile.is_active).toBe(true);
    expect(profile.base_salary).toBe('0');
    expect(profile.phone).toBeNull();
    // The employee page never sends the linked account.
    expect('user_id' in profile).toBe(false);
  });
});

describe('choices', () => {
  it('offers only accounts no employee holds, plus the edited one’s own, preselected', () => {
    const users = [
      { id: 'u1', full_name: 'Zoé', employee_id: null },
      { id: 'u2', full_name: 'Binta', employee_id: '9' },
      { id: 'u3', full_name: 'Alpha', employee_id: '1' },
    ];
    expect(linkableUsers(users).map((u) => u.id)).toEqual(['u1']);
    expect(linkableUsers(users, '1').map((u) => u.id)).toEqual(['u3', 'u1']);
    expect(editFormOf(employee({}), users).user_id).toBe('u3');
  });

  it('offers active day workers for attendance, and rubrics not yet assigned, inactive ones too', () => {
    const list = [
      employee({ id: '1', contract_type: 'journalier' }),
      employee({ id: '2', contract_type: 'journalier', is_active: false }),
      employee({ id: '3' }),
    ];
    expect(dayWorkersForAttendance(list).map((e) => e.id)).toEqual(['1']);
    const rubric = (id: string, is_active: boolean): PayRubric => ({ id, code: id, label: id, kind: 'allowance', default_amount: '0', is_percent: false, is_active });
    const catalogue = [rubric('a', true), rubric('b', false), rubric('c', true)];
    const assigned = [{ id: 'x', rubric_id: 'a', rubric_label: 'a', rubric_kind: 'allowance', amount: null, is_percent: false }];
    expect(rubricsToOffer(catalogue, assigned).map((r) => r.id)).toEqual(['b', 'c']);
    expect(rubricsToOffer(catalogue, assigned, true).map((r) => r.id)).toEqual(['c']);
  });
});

describe('labels', () => {
  it('reads unknown codes safely', () => {
    expect(runStatusBadge('archived')).toEqual({ label: 'Préparé', className: 'badge bg-warning-subtle text-warning' });
    expect(runStatusBadge('cancelled')).toEqual({ label: 'Annulé', className: 'badge bg-secondary-subtle text-secondary' });
    expect(advanceStatusBadge('weird').label).toBe('à récupérer');
    expect(payslipRunStatusLabel('archived')).toBe('archived');
    expect(bonusSourceLabel(null)).toBe('Saisie manuelle');
    expect(bonusSourceLabel('home_delivery')).toBe('Livraison à domicile');
    expect(choiceLabel(CONTRACTS, 'freelance')).toBe('freelance');
  });

  it('shows a day worker’s rate per day and percentages as numbers', () => {
    expect(spaced(payText(employee({ contract_type: 'journalier', daily_rate: '50000.00' })))).toBe('50 000 GNF / jour');
    expect(spaced(payText(employee({})))).toBe('2 000 000 GNF');
    expect(rubricAmountText('5.00', true)).toBe('5 %');
    expect(rubricAmountText('2.50', true)).toBe('2,5 %');
    expect(spaced(rubricAmountText('150000.00', false))).toBe('150 000 GNF');
  });
});
