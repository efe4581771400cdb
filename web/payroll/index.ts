// What the payroll area offers the others.
export { payrollManifest } from './manifest';
