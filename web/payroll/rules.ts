// What the payroll forms send, and the choices they offer: pure, so that each rule has its test.
import { formatGnf } from '../core/format';
import { amountInputText } from '../core/money';
import type { Employee, EmployeeRubric, PayRubric, PayrollUser } from './records';

export interface EmployeeForm {
  name: string;
  matricule: string;
  role_label: string;
  phone: string;
  contract_type: string;
  cnss_number: string;
  base_salary: string;
  daily_rate: string;
  pay_method: string;
  pay_details: string;
  store_id: string;
  user_id: string;
}

export interface EmployeeEditForm extends EmployeeForm {
  is_active: boolean;
}

export const EMPTY_EMPLOYEE: EmployeeForm = {
  name: '',
  matricule: '',
  role_label: '',
  phone: '',
  contract_type: 'cdi',
  cnss_number: '',
  base_salary: '',
  daily_rate: '',
  pay_method: 'cash',
  pay_details: '',
  store_id: '',
  user_id: '',
};

export const isDayWorker = (contract: string) => contract === 'journalier';

const trimmedOrNull = (text: string) => (text.trim() === '' ? null : text.trim());
const orNull = (text: string) => (text === '' ? null : text);
const amountOrZero = (text: string) => (text === '' ? '0' : text);

// Both pay figures go whatever the contract, "0" when empty.
export function employeeBody(form: EmployeeForm): Record<string, string | null> {
  return {
    name: form.name.trim(),
    matricule: trimmedOrNull(form.matricule),
    role_label: trimmedOrNull(form.role_label),
    phone: trimmedOrNull(form.phone),
    contract_type: form.contract_type,
    cnss_number: trimmedOrNull(form.cnss_number),
    base_salary: amountOrZero(form.base_salary),
    daily_rate: amountOrZero(form.daily_rate),
    pay_method: form.pay_method,
    pay_details: trimmedOrNull(form.pay_details),
    store_id: orNull(form.store_id),
    user_id: orNull(form.user_id),
  };
}

export function employeeEditBody(form: EmployeeEditForm): Record<string, string | boolean | null> {
  return { ...employeeBody(form), is_active: form.is_active };
}

// What the form keeps after a creation: the contract, the payment method and the store.
export function afterCreation(form: EmployeeForm): EmployeeForm {
  return { ...EMPTY_EMPLOYEE, contract_type: form.contract_type, pay_method: form.pay_method, store_id: form.store_id };
}

export function editFormOf(employee: Employee, users: readonly PayrollUser[]): EmployeeEditForm {
  return {
    name: employee.name,
    matricule: employee.matricule ?? '',
    role_label: employee.role_label ?? '',
    phone: employee.phone ?? '',
    contract_type: employee.contract_type,
    cnss_number: employee.cnss_number ?? '',
    base_salary: employee.base_salary ?? '',
    daily_rate: employee.daily_rate ?? '',
    pay_method: employee.pay_method,
    pay_details: employee.pay_details ?? '',
    store_id: employee.store_id ?? '',
    user_id: users.find((u) => u.employee_id === employee.id)?.id ?? '',
    is_active: employee.is_active,
  };
}

// Accounts no employee holds, and the edited employee's own.
export function linkableUsers(users: readonly PayrollUser[], employeeId?: string): PayrollUser[] {
  return users
    .filter((u) => !u.employee_id || (employeeId !== undefined && u.employee_id === employeeId))
    .sort((a, b) => a.full_name.localeCompare(b.full_name, 'fr'));
}

export function payText(employee: Pick<Employee, 'contract_type' | 'base_salary' | 'daily_rate'>): string {
  return isDayWorker(employee.contract_type) ? formatGnf(employee.daily_rate) + ' / jour' : formatGnf(employee.base_salary);
}

export function rubricAmountText(amount: string, isPercent: boolean): string {
  return isPercent ? amountInputText(amount).replace('.', ',') + ' %' : formatGnf(amount);
}

export function dayWorkersForAttendance(employees: readonly Employee[]): Employee[] {
  return employees.filter((e) => e.is_active && isDayWorker(e.contract_type));
}

// The rubrics an employee may still get: never one already assigned, even inactive.
export function rubricsToOffer(rubrics: readonly PayRubric[], assigned: readonly EmployeeRubric[], activeOnly = false): PayRubric[] {
  const taken = new Set(assigned.map((a) => a.rubric_id));
  return rubrics.filter((r) => !taken.has(r.id) && (!activeOnly || r.is_active));
}

// The employee page's edit: the name as typed, "0" for empty pay figures, a true boolean.
export interface ProfileForm {
  name: string;
  matricule: string;
  phone: string;
  role_label: string;
  contract_type: string;
  cnss_number: string;
  base_salary: string;
  daily_rate: string;
  pay_method: string;
  pay_details: string;
  store_id: string;
  is_active: boolean;
}

export function profileFormOf(e: Employee): ProfileForm {
  return {
    name: e.name,
    matricule: e.matricule ?? '',
    phone: e.phone ?? '',
    role_label: e.role_label ?? '',
    contract_type: e.contract_type,
    cnss_number: e.cnss_number ?? '',
    base_salary: e.base_salary ?? '',
    daily_rate: e.daily_rate ?? '',
    pay_method: e.pay_method,
    pay_details: e.pay_details ?? '',
    store_id: e.store_id ?? '',
    is_active: e.is_active,
  };
}

export function profileBody(f: ProfileForm): Record<string, string | boolean | null> {
  return {
    name: f.name,
    contract_type: f.contract_type,
    base_salary: amountOrZero(f.base_salary),
    daily_rate: amountOrZero(f.daily_rate),
    pay_method: f.pay_method,
    is_active: f.is_active,
    matricule: orNull(f.matricule),
    phone: orNull(f.phone),
    role_label: orNull(f.role_label),
    cnss_number: orNull(f.cnss_number),
    pay_details: orNull(f.pay_details),
    store_id: orNull(f.store_id),
  };
}

export function frDate(iso: string | null | undefined): string {
  if (!iso) return '—';
  const d = new Date(iso.length === 10 ? iso + 'T00:00:00' : iso);
  return Number.isNaN(d.getTime()) ? '—' : d.toLocaleDateString('fr-FR');
}

export const todayIso = () => new Date().toISOString().slice(0, 10);
export const currentPeriod = () => new Date().toISOString().slice(0, 7);
