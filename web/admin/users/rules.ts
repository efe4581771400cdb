// Who may do what to whom on the users screen, and the bodies its forms send. The server applies the
// same rank rules; these only keep the page from offering what it would refuse.
import { hasPermission } from '../../core/auth';
import { roleRank, type Store, type User, type UserRole } from '../../core/records';
import type { NewUserBody, UserEditBody, UserPermissions } from './records';
import { ASSIGNABLE_ROLES } from './records';

type Actor = User | null | undefined;

// Never one's own; an admin resets anyone else's, another role only those of lower roles.
export function canResetPassword(actor: Actor, target: User): boolean {
  if (!actor || actor.id === target.id) return false;
  if (actor.role === 'admin') return true;
  return roleRank(actor.role) > roleRank(target.role);
}

// Edit, PIN and permissions: the right to manage accounts, and a rank above the target's (an admin
// manages every account, their own included).
export function canManageUser(actor: Actor, target: User): boolean {
  if (!actor || !hasPermission(actor, 'users.manage')) return false;
  return actor.role === 'admin' || roleRank(actor.role) > roleRank(target.role);
}

// Nobody deactivates their own account: they would be signed out of the page they are using.
export function canToggleActive(actor: Actor, target: User): boolean {
  return !!actor && actor.id !== target.id && canManageUser(actor, target);
}

export function holdsApprovalPin(role: string): boolean {
  return role === 'manager' || role === 'admin';
}

// Admins hold every permission: there is nothing to adjust on their accounts.
export function canAdjustPermissions(actor: Actor, target: User): boolean {
  return target.role !== 'admin' && canManageUser(actor, target);
}

export function canSetApprovalPin(actor: Actor, target: User): boolean {
  return holdsApprovalPin(target.role) && canManageUser(actor, target);
}

// The roles the acting user may give: an admin every one, another role only those below their own.
export function grantableRoles(actor: Actor): UserRole[] {
  if (!actor) return [];
  if (actor.role === 'admin') return [...ASSIGNABLE_ROLES];
  return ASSIGNABLE_ROLES.filter((role) => roleRank(role) < roleRank(actor.role));
}

// ---- permissions ------------------------------------------------------------------------------

export type WantedPermissions = Record<string, boolean>;

export function wantedFrom(permissions: UserPermissions): WantedPermissions {
  const wanted: WantedPermissions = {};
  for (const name of Object.keys(permissions.catalog)) wanted[name] = permissions.effective.includes(name);
  return wanted;
}

export function differsFromDefault(permissions: UserPermissions, wanted: WantedPermissions, name: string): boolean {
  return !!wanted[name] !== permissions.role_defaults.includes(name);
}

// Only the differences from the role's defaults are stored, so that a later change of those defaults
// still reaches the account.
export function overridesOf(permissions: UserPermissions, wanted: WantedPermissions): Record<string, boolean> {
  const overrides: Record<string, boolean> = {};
  for (const name of Object.keys(permissions.catalog))
    if (differsFromDefault(permissions, wanted, name)) overrides[name] = !!wanted[name];
  return overrides;
}

// ---- forms ------------------------------------------------------------------------------------

export const PIN_MIN = 4;
export const PIN_MAX = 8;

// Characters as the server counts them (code points), not UTF-16 units.
export function pinLengthOk(pin: string): boolean {
  const n = [...pin].length;
  return n >= PIN_MIN && n <= PIN_MAX;
}

export interface NewUserForm {
  fullName: string;
  phone: string;
  password: string;
  role: UserRole;
  storeId: string;
  pin: string;
}

export const EMPTY_NEW_USER: NewUserForm = { fullName: '', phone: '', password: '', role: 'agent', storeId: '', pin: '' };

// null while the name, the phone or the password is missing. A PIN typed for a manager stays behind
// when the role is changed to one without a PIN: its field is gone, and the server would refuse it.
export function newUserBody(form: NewUserForm): NewUserBody | null {
  if (!form.fullName.trim() || !form.phone.trim() || form.password === '') return null;
  const body: NewUserBody = { full_name: form.fullName, phone: form.phone, password: form.password, role: form.role };
  if (form.storeId) body.store_id = form.storeId;
  if (form.pin !== '' && holdsApprovalPin(form.role)) body.pin = form.pin;
  return body;
}

export interface UserDraft {
  fullName: string;
  role: string;
  storeId: string;
}

export function draftOf(user: User): UserDraft {
  return { fullName: user.full_name, role: user.role, storeId: user.store_id ?? '' };
}

export function editBody(draft: UserDraft): UserEditBody {
  const body: UserEditBody = { store_id: draft.storeId || null };
  if (draft.fullName.trim()) body.full_name = draft.fullName;
  if (draft.role) body.role = draft.role;
  return body;
}

export function storeLabel(storeId: string | null, stores: readonly Store[]): string {
  if (!storeId) return '—';
  return stores.find((s) => s.id === storeId)?.name ?? storeId;
}

// "— Aucun —" then the stores; the account's own store, when the list lacks it, stays choosable by its id.
export function storeOptions(stores: readonly Store[], kept = ''): { value: string; label: string }[] {
  const missing = kept !== '' && !stores.some((s) => s.id === kept);
  return [
    { value: '', label: '— Aucun —' },
    ...(missing ? [{ value: kept, label: kept }] : []),
    ...stores.map((s) => ({ value: s.id, label: s.name })),
  ];
}
