// Who is signed in, as every screen and the frame read it. The session area provides the value
// (AuthProvider); the core only knows its shape.
import { createContext, useContext } from 'react';
import type { User } from '../records';

export interface Session {
  user: User | null;
  loading: boolean;
  pendingPasswordChange: boolean;
  login: (phone: string, password: string) => Promise<boolean>;
  logout: () => void;
  refreshUser: () => Promise<void>;
  completePasswordChange: (currentPassword: string, newPassword: string) => Promise<void>;
  changePassword: (currentPassword: string, newPassword: string) => Promise<void>;
  loginWithPin: (userId: string, pin: string) => Promise<void>;
}

export const SessionContext = createContext<Session | null>(null);

export function useAuth(): Session {
  const session = useContext(SessionContext);
  if (!session) throw new Error('useAuth doit être utilisé dans AuthProvider');
  return session;
}

// A module is shown unless the session marks it false (an older server sends no states).
export function hasCapability(user: User | null | undefined, capability: string | undefined): boolean {
  return !capability || user?.capabilities?.[capability] !== false;
}

// The one permission test: admin passes every one.
export function hasPermission(user: User | null | undefined, permission: string): boolean {
  if (!user) return false;
  if (user.role === 'admin') return true;
  return (user.permissions ?? []).includes(permission);
}
