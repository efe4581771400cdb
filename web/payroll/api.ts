// The payroll area's calls of the local server, and the side lists its pages read.
import { api } from '../core/api';
import type {
  Advance,
  Attendance,
  Bonus,
  BonusBalance,
  Employee,
  EmployeeRubric,
  NamedStore,
  PayrollRun,
  PayrollUser,
  PayRubric,
  Payslip,
  TreasuryAccount,
} from './records';

const id = (value: string) => encodeURIComponent(value);
const byEmployee = (employeeId?: string) => (employeeId === undefined ? undefined : { employee_id: employeeId });

export type EmployeeBody = Record<string, string | boolean | null>;

export async function fetchEmployees(): Promise<Employee[]> {
  return (await api.get<Employee[]>('/payroll/employees')).data;
}
export async function fetchEmployee(employeeId: string): Promise<Employee> {
  return (await api.get<Employee>(`/payroll/employees/${id(employeeId)}`)).data;
}
export async function createEmployee(body: EmployeeBody): Promise<void> {
  await api.post('/payroll/employees', body);
}
export async function updateEmployee(employeeId: string, body: EmployeeBody): Promise<void> {
  await api.patch(`/payroll/employees/${id(employeeId)}`, body);
}

export async function fetchEmployeeRubrics(employeeId: string): Promise<EmployeeRubric[]> {
  return (await api.get<EmployeeRubric[]>(`/payroll/employees/${id(employeeId)}/rubrics`)).data;
}
export async function assignRubric(employeeId: string, body: { rubric_id: string; amount: string | null }): Promise<void> {
  await api.post(`/payroll/employees/${id(employeeId)}/rubrics`, body);
}
export async function removeEmployeeRubric(assignmentId: string): Promise<void> {
  await api.delete(`/payroll/employee-rubrics/${id(assignmentId)}`);
}

export async function fetchRubrics(): Promise<PayRubric[]> {
  return (await api.get<PayRubric[]>('/payroll/rubrics')).data;
}
export async function createRubric(body: {
  code: string;
  label: string;
  kind: string;
  default_amount: string;
  is_percent: boolean;
}): Promise<void> {
  await api.post('/payroll/rubrics', body);
}
export async function seedDefaultRubrics(): Promise<void> {
  await api.post('/payroll/rubrics/seed-defaults');
}

export async function fetchBonuses(employeeId?: string): Promise<Bonus[]> {
  return (await api.get<Bonus[]>('/payroll/bonuses', { params: byEmployee(employeeId) })).data;
}
export async function createBonus(
  employeeId: string,
  body: { amount: string; reason: string | null; bonus_date: string | null },
): Promise<void> {
  await api.post(`/payroll/employees/${id(employeeId)}/bonuses`, body);
}
export async function deleteBonus(bonusId: string): Promise<void> {
  await api.delete(`/payroll/bonuses/${id(bonusId)}`);
}
export async function fetchBonusBalance(employeeId: string): Promise<BonusBalance> {
  return (await api.get<BonusBalance>(`/payroll/employees/${id(employeeId)}/bonus-balance`)).data;
}

export async function fetchAttendance(employeeId?: string): Promise<Attendance[]> {
  return (await api.get<Attendance[]>('/payroll/attendance', { params: byEmployee(employeeId) })).data;
}
export async function createAttendance(
  employeeId: string,
  body: { work_date: string | null; days: string; rate: string | null; note: string | null },
): Promise<void> {
  await api.post(`/payroll/employees/${id(employeeId)}/attendance`, body);
}
export async function deleteAttendance(attendanceId: string): Promise<void> {
  await api.delete(`/payroll/attendance/${id(attendanceId)}`);
}

export async function fetchAdvances(employeeId?: string): Promise<Advance[]> {
  return (await api.get<Advance[]>('/payroll/advances', { params: byEmployee(employeeId) })).data;
}
export async function createAdvance(
  employeeId: string,
  body: { amount: string; advance_date?: string | null; reason: string | null; account_id: string | null },
): Promise<void> {
  await api.post(`/payroll/employees/${id(employeeId)}/advances`, body);
}
export async function cancelAdvance(advanceId: string): Promise<void> {
  await api.delete(`/payroll/advances/${id(advanceId)}`);
}

export async function fetchRuns(): Promise<PayrollRun[]> {
  return (await api.get<PayrollRun[]>('/payroll/runs')).data;
}
export async function fetchRun(runId: string): Promise<PayrollRun> {
  return (await api.get<PayrollRun>(`/payroll/runs/${id(runId)}`)).data;
}
export async function createRun(body: { period: string; store_id: string | null }): Promise<void> {
  await api.post('/payroll/runs', body);
}
export async function cancelRun(runId: string): Promise<void> {
  await api.delete(`/payroll/runs/${id(runId)}`);
}
export async function payRunItem(runId: string, itemId: string, accountId: string): Promise<PayrollRun> {
  return (await api.post<PayrollRun>(`/payroll/runs/${id(runId)}/items/${id(itemId)}/pay`, { account_id: accountId })).data;
}
export async function payRunRest(runId: string, accountId: string): Promise<PayrollRun> {
  return (await api.post<PayrollRun>(`/payroll/runs/${id(runId)}/pay`, { account_id: accountId })).data;
}
// The payslip as a PDF; any failure, a reply that is not a success included, is thrown.
export async function fetchPayslipPdf(runId: string, itemId: string): Promise<Blob> {
  return (await api.get<Blob>(`/payroll/runs/${id(runId)}/items/${id(itemId)}/payslip.pdf`, { responseType: 'blob' })).data;
}
export async function fetchPayslips(employeeId: string): Promise<Payslip[]> {
  return (await api.get<Payslip[]>(`/payroll/employees/${id(employeeId)}/payslips`)).data;
}

export async function fetchTreasuryAccounts(): Promise<TreasuryAccount[]> {
  return (await api.get<TreasuryAccount[]>('/treasury/accounts')).data;
}
export async function fetchStores(): Promise<NamedStore[]> {
  return (await api.get<NamedStore[]>('/stores/')).data;
}
export async function fetchUsers(): Promise<PayrollUser[]> {
  return (await api.get<PayrollUser[]>('/auth/users')).data;
}
