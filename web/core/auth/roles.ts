export type StaffRole = 'manager' | 'admin' | 'cashier' | 'agent';

// The roles admitted to sign in; the users page also knows "client".
export const STAFF_ROLES: readonly StaffRole[] = ['manager', 'admin', 'cashier', 'agent'];

// Who opens a screen, in the groups the route table and the quick actions use.
export const BACK_OFFICE_ROLES: readonly StaffRole[] = ['manager', 'admin'];
export const MANAGER_ROLES: readonly StaffRole[] = BACK_OFFICE_ROLES;
export const COUNTER_ROLES: readonly StaffRole[] = ['cashier', 'manager', 'admin'];

// Who sees the top bar's alerts, and who finds products in its search: the staff but the cashier.
// Lists of the roles let in, so that a role added later sees nothing until it is placed here.
export const ALERT_ROLES: readonly StaffRole[] = ['agent', 'manager', 'admin'];
export const PRODUCT_SEARCH_ROLES: readonly StaffRole[] = ['agent', 'manager', 'admin'];

export function hasRole(role: string | null | undefined, allowed: readonly StaffRole[]): boolean {
  return isStaffRole(role) && allowed.includes(role);
}

export const STAFF_ONLY_MESSAGE = 'Accès réservé au personnel autorisé.';

export function isStaffRole(role: string | null | undefined): role is StaffRole {
  return !!role && (STAFF_ROLES as readonly string[]).includes(role);
}

// Labels of the core (profile dialog).
export const ROLE_LABELS: Record<string, string> = {
  admin: 'Administrateur',
  manager: 'Gérant',
  cashier: 'Caissier',
  agent: 'Livreur',
};

// Labels of the quick PIN list.
export const PIN_ROLE_LABELS: Record<string, string> = {
  admin: 'Administrateur',
  manager: 'Gérant',
  cashier: 'Caissier',
};

export function labelOf(table: Record<string, string>, role: string): string {
  return Object.prototype.hasOwnProperty.call(table, role) ? table[role] : role;
}
