// The users screen's calls of the local server.
import { api } from '../../core/api';
import type { User } from '../../core/records';
import type { NewUserBody, TemporaryPassword, UserEditBody, UserPermissions } from './records';

function userPath(id: string, rest = ''): string {
  return `/auth/users/${encodeURIComponent(id)}${rest}`;
}

export async function fetchUsers(): Promise<User[]> {
  return (await api.get<User[]>('/auth/users')).data;
}

export async function createUser(body: NewUserBody): Promise<void> {
  await api.post('/auth/users', body);
}

export async function updateUser(id: string, body: UserEditBody | { pin: string } | { is_active: boolean }): Promise<void> {
  await api.patch(userPath(id), body);
}

export async function resetUserPassword(id: string): Promise<string> {
  return (await api.post<TemporaryPassword>(userPath(id, '/reset-password'))).data.temporary_password;
}

export async function fetchUserPermissions(id: string): Promise<UserPermissions> {
  return (await api.get<UserPermissions>(userPath(id, '/permissions'))).data;
}

export async function saveUserPermissions(id: string, overrides: Record<string, boolean>): Promise<void> {
  await api.put(userPath(id, '/permissions'), { overrides });
}
