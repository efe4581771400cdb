import type { UserRole } from '../records';

// The roles admitted to sign in; the users page also knows "client".
export const STAFF_ROLES: readonly UserRole[] = ['manager', 'admin', 'cashier', 'agent'];

export const STAFF_ONLY_MESSAGE = 'Accès réservé au personnel autorisé.';

export function isStaffRole(role: string | null | undefined): boolean {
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
