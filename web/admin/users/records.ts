// The records of the users screen: the role vocabulary of this page and the permissions of one account.
import { ROLE_LABELS } from '../../core/auth';
import type { UserRole } from '../../core/records';

// One French name per role, the same as everywhere else (the core's), plus the shop's customers.
export const USER_ROLE_LABELS: Record<UserRole, string> = {
  client: 'Client',
  agent: ROLE_LABELS.agent,
  cashier: ROLE_LABELS.cashier,
  manager: ROLE_LABELS.manager,
  admin: ROLE_LABELS.admin,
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
