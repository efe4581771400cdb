// What the tabs of the payroll page share: the data loaded together and the page action.
import type { Advance, Attendance, Bonus, Employee, NamedStore, PayrollRun, PayrollUser, PayRubric, TreasuryAccount } from './records';

export interface PayrollData {
  employees: Employee[];
  rubrics: PayRubric[];
  bonuses: Bonus[];
  attendance: Attendance[];
  advances: Advance[];
  runs: PayrollRun[];
  accounts: TreasuryAccount[];
  stores: NamedStore[];
  users: PayrollUser[];
}

export const EMPTY_DATA: PayrollData = {
  employees: [],
  rubrics: [],
  bonuses: [],
  attendance: [],
  advances: [],
  runs: [],
  accounts: [],
  stores: [],
  users: [],
};

// Runs the call with the page busy and its messages cleared; on success shows `success` and reloads
// everything. Resolves true when the call succeeded.
export type PageAction = (call: () => Promise<unknown>, success: string) => Promise<boolean>;

export interface TabProps {
  data: PayrollData;
  busy: boolean;
  act: PageAction;
  fail: (message: string) => void;
}

export function employeeName(employees: readonly Employee[], id: string): string {
  return employees.find((e) => e.id === id)?.name ?? '—';
}
