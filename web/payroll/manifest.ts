// Payroll: the back office of employees, rubrics, bonuses, advances and pay runs, and each
// employee's file; shown while the company's payroll module is on.
import { lazy } from 'react';
import type { AreaManifest } from '../core/area';
import { BACK_OFFICE_ROLES as BACK_OFFICE } from '../core/auth';

const PayrollPage = lazy(() => import('./PayrollPage').then((m) => ({ default: m.PayrollPage })));
const EmployeeDetailPage = lazy(() => import('./EmployeeDetailPage').then((m) => ({ default: m.EmployeeDetailPage })));

export const payrollManifest: AreaManifest = {
  area: 'payroll',
  routes: [
    {
      path: '/payroll',
      open: BACK_OFFICE,
      screen: PayrollPage,
      capability: 'payroll',
      menu: [{ menu: 'backOffice', code: 'pi', label: 'Paie & primes', icon: 'ri-user-settings-line', permission: 'payroll.manage' }],
    },
    { path: '/payroll/employees/:employeeId', open: BACK_OFFICE, screen: EmployeeDetailPage, capability: 'payroll' },
  ],
};
