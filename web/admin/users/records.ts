// The records of the users screen: the role vocabulary of this page and the permissions of one account.
import type { UserRole } from '../../core/records';

// The labels of this page; the core names two of these roles differently (profile dialog).
export const USER_ROLE_LABELS: Record<UserRole, string> = {
  client: 'Client',
  agent: 'Agent',
  cashier: 'Caissier',
  manager: 'Gérant',
  admin: 'Admin',
};

// The roles the page may give, in the order of its lists; "client" cannot sign in and is never given here.
export const ASSIGNABLE_ROLES: readonly UserRole[] = ['agent', 'cashier', 'manager', 'admin'];

export function userRoleLabel(role: string): string {
  return Object.prototype.hasOwnProperty.call(USER_ROLE_LABELS, role) ? USER_ROLE_LABELS[role as UserRole] : role;
}

export interface UserPermissions {
  // Permission name → French label, in display order.
  catalog: Record<string, string>;
  role_defaults: string[];
  effective: string[];
}

export interface NewUserBody {
  full_name: string;
  phone: string;
  password: string;
  role: string;
  store_id?: string;
  pin?: string;
}

export interface UserEditBody {
  full_name?: string;
  role?: string;
  store_id: string | null;
}

export interface TemporaryPassword {
  temporary_password: string;
}
