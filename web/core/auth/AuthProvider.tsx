import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import { api, clearTokens, getAccessToken, setTokens } from '../api';
import type { User } from '../records';
import { resetAutoLockStamps } from './autoLock';
import { isStaffRole, STAFF_ONLY_MESSAGE } from './roles';

export interface LoginResult {
  user: User;
  access_token: string;
  refresh_token: string;
  password_change_required?: boolean;
}

export interface PinUser {
  id: string;
  full_name: string;
  role: string;
}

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

const SessionContext = createContext<Session | null>(null);

export const RESTORE_TRIES = 45;

// Pause after the n-th failed restore: 1 s, 2 s, then 3 s.
export function restorePause(n: number): number {
  return Math.min(1000 * n, 3000);
}

export function hasPermission(user: User | null | undefined, permission: string): boolean {
  if (!user) return false;
  if (user.role === 'admin') return true;
  return (user.permissions ?? []).includes(permission);
}

function sleep(ms: number): Promise<void> {
  return new Promise((done) => setTimeout(done, ms));
}

export function AuthProvider({ children }: { children: ReactNode }) {
  const [user, setUser] = useState<User | null>(null);
  const [loading, setLoading] = useState(true);
  const [pendingPasswordChange, setPendingPasswordChange] = useState(false);

  // Start-up restore: a server that is still starting is waited for, never taken as a sign-out.
  useEffect(() => {
    let gone = false;
    (async () => {
      if (!getAccessToken()) {
        setLoading(false);
        return;
      }
      for (let n = 1; n <= RESTORE_TRIES && !gone; n++) {
        try {
          const reply = await api.get<User>('/auth/me');
          if (gone) return;
          if (isStaffRole(reply.data?.role)) {
            setUser(reply.data);
          } else {
            clearTokens();
          }
          break;
        } catch {
          if (gone) return;
          if (!getAccessToken()) break;
          if (n < RESTORE_TRIES) await sleep(restorePause(n));
        }
      }
      if (!gone) setLoading(false);
    })();
    return () => {
      gone = true;
    };
  }, []);

  const signIn = useCallback((result: LoginResult) => {
    setTokens(result.access_token, result.refresh_token);
    resetAutoLockStamps();
    setUser(result.user);
  }, []);

  const login = useCallback(
    async (phone: string, password: string): Promise<boolean> => {
      const { data } = await api.post<LoginResult>('/auth/login', { phone, password });
      if (data.password_change_required) {
        // The earlier user's refresh token must not outlive this sign-in: a refresh during the
        // change would otherwise mint a token for that other person.
        clearTokens();
        setTokens(data.access_token);
        setPendingPasswordChange(true);
        return true;
      }
      if (!isStaffRole(data.user?.role)) throw new Error(STAFF_ONLY_MESSAGE);
      signIn(data);
      return false;
    },
    [signIn],
  );

  const completePasswordChange = useCallback(
    async (currentPassword: string, newPassword: string) => {
      const { data } = await api.post<LoginResult>('/auth/change-password', {
        current_password: currentPassword,
        new_password: newPassword,
      });
      setPendingPasswordChange(false);
      if (!isStaffRole(data.user?.role)) {
        clearTokens();
        throw new Error(STAFF_ONLY_MESSAGE);
      }
      signIn(data);
    },
    [signIn],
  );

  const changePassword = useCallback(async (currentPassword: string, newPassword: string) => {
    const { data } = await api.post<LoginResult>('/auth/change-password', {
      current_password: currentPassword,
      new_password: newPassword,
    });
    setTokens(data.access_token, data.refresh_token);
    setUser(data.user);
  }, []);

  const loginWithPin = useCallback(
    async (userId: string, pin: string) => {
      const { data } = await api.post<LoginResult>('/local/account/pin/login', { user_id: userId, pin });
      if (!isStaffRole(data.user?.role)) throw new Error(STAFF_ONLY_MESSAGE);
      signIn(data);
    },
    [signIn],
  );

  const logout = useCallback(() => {
    clearTokens();
    setPendingPasswordChange(false);
    setUser(null);
  }, []);

  const refreshUser = useCallback(async () => {
    if (!getAccessToken()) return;
    const { data } = await api.get<User>('/auth/me');
    if (isStaffRole(data?.role)) {
      setUser(data);
    } else {
      clearTokens();
      setUser(null);
    }
  }, []);

  const value = useMemo<Session>(
    () => ({
      user,
      loading,
      pendingPasswordChange,
      login,
      logout,
      refreshUser,
      completePasswordChange,
      changePassword,
      loginWithPin,
    }),
    [user, loading, pendingPasswordChange, login, logout, refreshUser, completePasswordChange, changePassword, loginWithPin],
  );

  return <SessionContext.Provider value={value}>{children}</SessionContext.Provider>;
}

export function useAuth(): Session {
  const session = useContext(SessionContext);
  if (!session) throw new Error('useAuth doit être utilisé dans AuthProvider');
  return session;
}
